# The programs' manual pages and bash, zsh and fish completions, made at build time from each program's
# --help (cmake/help-docs.sh) and its page text in docs/man/NAME.txt, so that they list the options the
# program has. They need only a shell, awk and gzip; running --help needs no display.
#   lumora_help_docs(TARGET COMPONENT)
set(lumora_help_docs_dir ${CMAKE_BINARY_DIR}/help-docs)

function(lumora_help_docs target component)
    # The programs of a cross build cannot run here.
    if(CMAKE_CROSSCOMPILING)
        return()
    endif()
    set(out ${lumora_help_docs_dir})
    set(page ${CMAKE_SOURCE_DIR}/docs/man/${target}.txt)
    set(outputs ${out}/man/${target}.1.gz ${out}/bash/${target} ${out}/zsh/_${target} ${out}/fish/${target}.fish)
    add_custom_command(OUTPUT ${outputs}
        COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/help-docs.sh $<TARGET_FILE:${target}> ${target} ${PROJECT_VERSION}
                ${page} ${out}
        DEPENDS ${target} ${page} ${CMAKE_SOURCE_DIR}/cmake/help-docs.sh ${CMAKE_SOURCE_DIR}/cmake/help-docs.awk
        COMMENT "Making the manual page and completions of ${target} from its --help"
        VERBATIM)
    add_custom_target(${target}_help_docs ALL DEPENDS ${outputs})
    install(FILES ${out}/man/${target}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
    # Where bash-completion, zsh and fish look for the completions of installed commands.
    install(FILES ${out}/bash/${target} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            COMPONENT ${component})
    install(FILES ${out}/zsh/_${target} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
            COMPONENT ${component})
    install(FILES ${out}/fish/${target}.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
            COMPONENT ${component})
endfunction()
