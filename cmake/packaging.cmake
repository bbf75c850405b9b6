# Where everything installs, and the release packages: a Debian package (CPack DEB) from
# the Linux release build, a zip from the Windows one. The package workflow presets drive
# both; `cmake --install` uses the same layout.

set(QUVO_MAINTAINER "The quvo authors <quvo@users.invalid>" CACHE STRING
    "Maintainer of the Debian package, name and mail address")
option(QUVO_DEBIAN_PACKAGE "Install the Debian package's documentation files as well" OFF)
option(QUVO_WINDOWS_ZIP "Also build the Windows zip (through the package-windows workflow)" OFF)

set(CPACK_PACKAGE_NAME quvo)
set(CPACK_PACKAGE_VENDOR "The quvo authors")
set(CPACK_PACKAGE_CONTACT "${QUVO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console judge for knight's-tour entries")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)

if(WIN32)
    install(TARGETS quvo quvo-sample-entry RUNTIME DESTINATION .)
    install(FILES README.md LICENSE packaging/windows/THIRD-PARTY-NOTICES.txt DESTINATION .)
    # Debian's notices for the MinGW-w64 runtime and winpthreads, which the static
    # programs carry.
    set(QUVO_MINGW_COPYRIGHT /usr/share/doc/mingw-w64-common/copyright CACHE FILEPATH
        "The MinGW-w64 runtime's copyright notices, shipped beside quvo.exe")
    install(FILES "${QUVO_MINGW_COPYRIGHT}" DESTINATION . RENAME mingw-w64-copyright.txt)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "quvo-${PROJECT_VERSION}-win64")
else()
    install(TARGETS quvo quvo-sample-entry RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

    # Manual pages and the changelog, compressed as Debian wants them: best compression,
    # no name or time stamp inside.
    find_program(QUVO_GZIP gzip REQUIRED)
    set(compressed)
    foreach(source man/quvo.1 man/quvo-sample-entry.1 packaging/debian/changelog)
        get_filename_component(name ${source} NAME)
        set(output ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
        add_custom_command(OUTPUT ${output}
            COMMAND sh -c "\"$0\" -9n <\"$1\" >\"$2\"" ${QUVO_GZIP}
                    ${PROJECT_SOURCE_DIR}/${source} ${output}
            DEPENDS ${source}
            VERBATIM)
        list(APPEND compressed ${output})
    endforeach()
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/compressed)
    add_custom_target(compressed_docs ALL DEPENDS ${compressed})
    install(FILES ${CMAKE_BINARY_DIR}/compressed/quvo.1.gz
                  ${CMAKE_BINARY_DIR}/compressed/quvo-sample-entry.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    if(QUVO_DEBIAN_PACKAGE)
        install(FILES packaging/debian/copyright ${CMAKE_BINARY_DIR}/compressed/changelog.gz
                DESTINATION ${CMAKE_INSTALL_DOCDIR})
        install(FILES packaging/debian/lintian-overrides
                DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME quvo)
    endif()

    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUVO_MAINTAINER}")
    set(CPACK_DEBIAN_PACKAGE_SECTION devel)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # The programs are static: they depend on no shared library at all.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    # The long description, after the synopsis, as Debian wants it: lines within 80
    # characters, paragraphs apart.
    string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
        "quvo judges entries to the knight's-tour task. An entry is a separate program"
        "that searches for a tour of the 8 x 8 board and leaves two files behind: the"
        "route it found and the time its search took."
        ""
        "quvo walks the route, prints the board numbered by turn and the time that the"
        "entry recorded, and names the first faulty turn. A complete tour gets an"
        "interactive benchmark that runs the entry repeatedly and prints the average"
        "time of one run. Its output is fixed to the byte, for contests that compare it."
        ""
        "The package also holds quvo-sample-entry, a sample entry to judge.")
    set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
        OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

    if(QUVO_WINDOWS_ZIP)
        # The zip needs the MinGW-w64 compilers that cmake/mingw-w64-x86_64.cmake names
        # (Debian: g++-mingw-w64-x86-64). Without them the Debian package is made all the
        # same, and both the configuration and the build say that the zip was skipped.
        # Looked up on PATH only, where the toolchain file's bare names are found.
        find_program(QUVO_MINGW_CC x86_64-w64-mingw32-gcc-posix NO_CACHE NO_DEFAULT_PATH PATHS ENV PATH)
        find_program(QUVO_MINGW_CXX x86_64-w64-mingw32-g++-posix NO_CACHE NO_DEFAULT_PATH PATHS ENV PATH)
        if(QUVO_MINGW_CC AND QUVO_MINGW_CXX)
            add_custom_target(windows_zip ALL
                # A build of its own, not a sub-make of this one.
                COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
                        ${CMAKE_COMMAND} --workflow --preset package-windows
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                USES_TERMINAL
                VERBATIM)
        else()
            set(skipped "The Windows zip is skipped: it needs x86_64-w64-mingw32-gcc-posix and \
x86_64-w64-mingw32-g++-posix on PATH (Debian: apt-get install g++-mingw-w64-x86-64).")
            message(WARNING "${skipped}")
            add_custom_target(windows_zip ALL COMMAND ${CMAKE_COMMAND} -E echo "${skipped}" VERBATIM)
        endif()
    endif()
endif()

# For contestants: the entry writer's guide and the example entries. The Debian package
# keeps them in its documentation folder, the guide compressed as Debian compresses its
# longer documents, the examples under examples/ as they are, ready to copy and run. The
# Windows zip keeps them in the folders that its README's links name.
set(QUVO_EXAMPLE_SOURCES examples/c/knights_tour.c)
set(QUVO_EXAMPLE_SCRIPTS examples/python/knights_tour.py examples/sh/knights_tour.sh)
if(WIN32)
    install(FILES docs/writing-an-entry.md DESTINATION docs)
    set(QUVO_EXAMPLES_DESTINATION .)
elseif(QUVO_DEBIAN_PACKAGE)
    set(guide ${CMAKE_BINARY_DIR}/compressed/writing-an-entry.md.gz)
    add_custom_command(OUTPUT ${guide}
        COMMAND sh -c "\"$0\" -9n <\"$1\" >\"$2\"" ${QUVO_GZIP}
                ${PROJECT_SOURCE_DIR}/docs/writing-an-entry.md ${guide}
        DEPENDS docs/writing-an-entry.md
        VERBATIM)
    add_custom_target(compressed_guide ALL DEPENDS ${guide})
    install(FILES ${guide} DESTINATION ${CMAKE_INSTALL_DOCDIR})
    set(QUVO_EXAMPLES_DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
if(DEFINED QUVO_EXAMPLES_DESTINATION)
    foreach(example ${QUVO_EXAMPLE_SOURCES} ${QUVO_EXAMPLE_SCRIPTS})
        get_filename_component(folder ${example} DIRECTORY)
        if(example IN_LIST QUVO_EXAMPLE_SCRIPTS)
            install(PROGRAMS ${example} DESTINATION ${QUVO_EXAMPLES_DESTINATION}/${folder})
        else()
            install(FILES ${example} DESTINATION ${QUVO_EXAMPLES_DESTINATION}/${folder})
        endif()
    endforeach()
endif()

include(CPack)
