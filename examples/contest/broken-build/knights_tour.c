/* A missing semicolon: the build fails. */
int main(void) { return 0 }
