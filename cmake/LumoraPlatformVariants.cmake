# Which of the platform folder's files a system builds. What differs between systems lives in src/platform
# only, as NAME_<variant>.cpp beside NAME.h; of a NAME's variants the first in the system's list that exists
# is built and the others are left out. Files without a variant's suffix are built everywhere.
#
#   lumora_platform_variant_sources(OUT "file;file;..." "variant;variant;...")
set(LUMORA_KNOWN_PLATFORM_VARIANTS linux posix windows xcb portable)

function(lumora_platform_variant_sources out files variants)
    set(chosen "")
    list(JOIN LUMORA_KNOWN_PLATFORM_VARIANTS "|" alternatives)
    foreach(file IN LISTS files)
        get_filename_component(name ${file} NAME)
        get_filename_component(dir ${file} DIRECTORY)
        if(NOT name MATCHES "^(.+)_(${alternatives})\\.cpp$")
            list(APPEND chosen ${file})
            continue()
        endif()
        set(base ${CMAKE_MATCH_1})
        set(variant ${CMAKE_MATCH_2})
        # Built only when no variant before it in the list exists.
        foreach(better IN LISTS variants)
            if(better STREQUAL variant)
                list(APPEND chosen ${file})
                break()
            endif()
            if(EXISTS ${dir}/${base}_${better}.cpp)
                break()
            endif()
        endforeach()
    endforeach()
    set(${out} ${chosen} PARENT_SCOPE)
endfunction()
