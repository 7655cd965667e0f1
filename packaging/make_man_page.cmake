# Makes one manual page with help2man, gives it Portuguese headings and the
# release date, and compresses it.
# cmake -DHELP2MAN= -DGZIP= -DPROGRAM= -DINCLUDE= -DDATE= -DOUT= -P make_man_page.cmake
# help2man reads its own arguments and the program's output in this locale.
set(ENV{LC_ALL} C.UTF-8)
execute_process(
  COMMAND ${HELP2MAN} --locale=C.UTF-8 --no-info --section=1
          --include=${INCLUDE} --output=${OUT}.tmp ${PROGRAM}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()

file(READ ${OUT}.tmp page)
foreach(pair "NAME|NOME" "SYNOPSIS|SINOPSE" "DESCRIPTION|DESCRIÇÃO" "OPTIONS|OPÇÕES"
        "ENVIRONMENT|AMBIENTE" "FILES|ARQUIVOS" "EXAMPLES|EXEMPLOS" "AUTHOR|AUTOR"
        "REPORTING BUGS|RELATANDO PROBLEMAS" "COPYRIGHT|DIREITOS AUTORAIS" "SEE ALSO|VEJA TAMBÉM")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 english)
  list(GET pair 1 portuguese)
  string(REGEX REPLACE "\n\\.SH \"?${english}\"?\n" "\n.SH \"${portuguese}\"\n" page "${page}")
endforeach()
# help2man writes the month and the manual's name in English: the release
# date and the Portuguese name instead.
string(REGEX REPLACE "\n(\\.TH [^ ]+ \"1\") \"[^\"]*\" (\"[^\"]*\") \"[^\"]*\""
       "\n\\1 \"${DATE}\" \\2 \"Comandos do usuário\"" page "${page}")
file(WRITE ${OUT} "${page}")
file(REMOVE ${OUT}.tmp)

execute_process(COMMAND ${GZIP} -9 -n -c ${OUT} OUTPUT_FILE ${OUT}.gz RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUT}")
endif()
