# Puts the demonstration contest together in CONTEST: this folder's entries, with the
# example entries' programs placed into theirs.
#   cmake -DSOURCE=<repository> -DSAMPLE_ENTRY=<built quvo-sample-entry> -DCONTEST=<folder>
#         -P assemble.cmake
file(REMOVE_RECURSE "${CONTEST}")
file(COPY "${SOURCE}/examples/contest/" DESTINATION "${CONTEST}")

# Source, folder of the entry, and the name it takes there.
set(pieces
    "examples/c/knights_tour.c|c|knights_tour.c"
    "examples/python/knights_tour.py|python|entry"
    "examples/sh/knights_tour.sh|sh|entry")
foreach(piece IN LISTS pieces)
    string(REPLACE "|" ";" fields "${piece}")
    list(GET fields 0 from)
    list(GET fields 1 folder)
    list(GET fields 2 name)
    file(MAKE_DIRECTORY "${CONTEST}/${folder}")
    file(COPY_FILE "${SOURCE}/${from}" "${CONTEST}/${folder}/${name}")
    file(CHMOD "${CONTEST}/${folder}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
file(MAKE_DIRECTORY "${CONTEST}/sample")
file(COPY_FILE "${SAMPLE_ENTRY}" "${CONTEST}/sample/entry")
file(CHMOD "${CONTEST}/sample/entry" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
