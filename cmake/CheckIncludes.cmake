# Refuses an include whose path climbs ("../render/ImageBlit.h", "processor/../theme/Palettes.h") or is absolute,
# in the project's own code (source/, tools/, tests/, bench/, fuzz/ under ROOT). Such a path is found from the
# including file's own folder, or through the core include root's links into source/, so it reaches any folder: the
# core's include root alone would not stop it. The project includes its headers by path from source/.
#
#   cmake -DROOT=<repository> -P cmake/CheckIncludes.cmake     fails, listing each such include, when there is one
if (NOT ROOT)
    message (FATAL_ERROR "CheckIncludes: give the repository as -DROOT=<folder>")
endif()

set (refused)
foreach (folder source tools tests bench fuzz)
    file (GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${ROOT}
        ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.hpp ${ROOT}/${folder}/*.c ${ROOT}/${folder}/*.cpp)
    foreach (file IN LISTS files)
        file (STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include")
        foreach (include IN LISTS includes)
            if (include MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"]")
                set (path ${CMAKE_MATCH_1})
                if (path MATCHES "(^|/)\\.\\.(/|$)" OR path MATCHES "^/")
                    list (APPEND refused "  ${file}: ${path}")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if (refused)
    list (JOIN refused "\n" listed)
    message (FATAL_ERROR "Includes by a climbing or absolute path (write them from source/, as \"dsp/LoudnessMeter.h\"):\n${listed}")
endif()
