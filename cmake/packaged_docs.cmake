# The packaged forms of the manual pages and the changelog, made when the
# build tree is configured.

# miptools_man_text(MANDOC PAGE TEXT): the manual page PAGE as plain text
# for systems without man (the Windows package): mandoc's output with its
# overstrike sequences removed, and Windows line ends.
function(miptools_man_text mandoc page text)
  execute_process(COMMAND ${mandoc} -Tascii ${page} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "mandoc failed on ${page}")
  endif()
  string(ASCII 8 backspace)
  # Bold is "c<BS>c" and underline "_<BS>c": keep the last character.
  string(REGEX REPLACE ".${backspace}" "" out "${out}")
  string(REPLACE "\n" "\r\n" out "${out}")
  file(WRITE ${text} "${out}")
endfunction()

# miptools_gzip(GZIP FILE GZ): FILE compressed as Debian's policy asks,
# with the best compression and neither the file's name nor its time in
# the header, so that GZ depends on the content alone.
function(miptools_gzip gzip file gz)
  execute_process(COMMAND ${gzip} -9nc ${file} OUTPUT_FILE ${gz} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    file(REMOVE ${gz})
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endfunction()
