# Writes the manual page zorv(1) from the program's own --help, so that both say the same:
#   cmake -DPROGRAM=<zorv> -DVERSION=<version> -DDATE=<YYYY-MM-DD> -DOUTPUT=<zorv.1> -P ManPage.cmake
# The help's sections become the page's: its usage line the SYNOPSIS, the text below it the
# DESCRIPTION, each option an entry of OPTIONS.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE result
                ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help ended with ${result}: ${errors}")
endif()

# roff: a backslash is written \e, a minus sign \-, and a line may not start with . or '.
function(roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(REPLACE "\n" ";" lines "${help}")
set(section usage)
set(synopsis "")
set(description "")
set(options "")
set(option_text "")
foreach(line IN LISTS lines)
  if(section STREQUAL "usage")
    if(line MATCHES "^Usage: ([^ ]+) ?(.*)$")
      roff("${CMAKE_MATCH_2}" rest)
      set(synopsis ".B ${CMAKE_MATCH_1}\n${rest}\n")
      set(section description)
    endif()
  elseif(section STREQUAL "description")
    if(line STREQUAL "Options:")
      set(section options)
    elseif(NOT line STREQUAL "")
      roff("${line}" text)
      string(APPEND description "${text}\n")
    endif()
  elseif(line MATCHES "^  (-[^ ].*[^ ])  +(.*)$")
    roff("${CMAKE_MATCH_1}" names)
    roff("${CMAKE_MATCH_2}" text)
    string(APPEND options ".TP\n.B ${names}\n${text}\n")
  elseif(line MATCHES "^ +([^ ].*)$")
    roff("${CMAKE_MATCH_1}" text)
    string(APPEND options "${text}\n")
  endif()
endforeach()
if(synopsis STREQUAL "" OR options STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help has no usage line or no options:\n${help}")
endif()

file(WRITE ${OUTPUT} ".TH ZORV 1 \"${DATE}\" \"zorv ${VERSION}\" \"User Commands\"
.SH NAME
zorv \\- configure keyboards and mice
.SH SYNOPSIS
${synopsis}.SH DESCRIPTION
${description}.SH OPTIONS
${options}")
