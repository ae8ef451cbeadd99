# Renders one manual page as plain text for systems without man (the
# Windows package): mandoc's output with its overstrike sequences removed
# and Windows line ends.
#   cmake -DMANDOC=<mandoc> -DINPUT=<page.1> -DOUTPUT=<page.txt> -P mantext.cmake
execute_process(COMMAND ${MANDOC} -Tascii ${INPUT}
                OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mandoc failed on ${INPUT}")
endif()
string(ASCII 8 backspace)
# Bold is "c<BS>c" and underline "_<BS>c": keep the last character.
string(REGEX REPLACE ".${backspace}" "" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
