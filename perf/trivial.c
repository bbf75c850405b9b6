/* The least an entry can do: start and end. */
int main(void) { return 0; }
