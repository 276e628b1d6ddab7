# Fails when a file of a lower layer includes a higher one: the core includes no Qt header and nothing of media/ or
# ui/, and media includes no Qt header and nothing of ui/. Run as cmake -DSOURCE_DIR=<src> -P check_layering.cmake.
set(qt_header "#include[ \t]*<Q[A-Za-z]*(/[^>]*)?>")
set(rules
    "core|${qt_header}|#include[ \t]*\"(ui|media)/|#include[ \t]*\"\\.\\./"
    "media|${qt_header}|#include[ \t]*\"ui/")
set(broken "")
foreach(rule IN LISTS rules)
    string(REPLACE "|" ";" parts "${rule}")
    list(POP_FRONT parts layer)
    list(JOIN parts "|" pattern)
    file(GLOB files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" lines REGEX "${pattern}")
        foreach(line IN LISTS lines)
            string(APPEND broken "${file}: ${line}\n")
        endforeach()
    endforeach()
endforeach()
if(broken)
    message(FATAL_ERROR "A layer includes one above it:\n${broken}")
endif()
