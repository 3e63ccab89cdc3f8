# Puts the options into the manual page: the line `.\" SYNOPSIS from nubbo123 --help-man` in IN
# becomes what `PROGRAM --help-man synopsis` prints, the same for OPTIONS, and the page is
# written as OUT.
file(READ ${IN} page)
foreach(section SYNOPSIS OPTIONS)
  string(TOLOWER ${section} name)
  execute_process(COMMAND ${PROGRAM} --help-man ${name} OUTPUT_VARIABLE text RESULT_VARIABLE status
                  ERROR_VARIABLE complaint)
  if(NOT status EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --help-man ${name} failed (${status}): ${complaint}")
  endif()
  set(placeholder ".\\\" ${section} from nubbo123 --help-man\n")
  string(FIND "${page}" "${placeholder}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${IN} has no line for the ${name}: ${placeholder}")
  endif()
  string(REPLACE "${placeholder}" "${text}" page "${page}")
endforeach()
file(WRITE ${OUT}.new "${page}")
file(RENAME ${OUT}.new ${OUT})
