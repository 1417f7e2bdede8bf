# cmake -DCACHE=FILE -DSEED=FILE -DTITLE=TEXT -P web-checks.cmake: writes the
# check results of SDL's configure from its CMakeCache.txt (none of the paths)
# into SEED, as the set() lines that `cmake -C SEED` reads.
file(STRINGS ${CACHE} lines REGEX "^[A-Za-z_][A-Za-z0-9_]*:INTERNAL=")
list(FILTER lines EXCLUDE REGEX "^(CMAKE_|_|FIND_PACKAGE_)|=.*/")
list(SORT lines)
list(TRANSFORM lines REPLACE "^([^:]+):INTERNAL=(.*)$" "set(\\1 \"\\2\" CACHE INTERNAL \"\")")
list(JOIN lines "\n" text)
file(WRITE ${SEED} "# ${TITLE}.\n${text}\n")
