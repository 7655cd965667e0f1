# Every option `qlnconsole --help` lists has a row of its own in the README's
# table of command-line options: the option is named in the row's first cell.
#
#   cmake -DPROGRAM=path/to/qlnconsole -DREADME=path/to/README.md -P readme_options.cmake

execute_process(COMMAND "${PROGRAM}" --help
  OUTPUT_VARIABLE help ERROR_VARIABLE help_err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help ended with ${rc}: ${help_err}")
endif()

# Options start their line after two spaces ("  -h, --help", "  --tcu <porta>");
# the wrapped lines of a description are indented further.
string(REPLACE ";" "," help "${help}")
string(REPLACE "\n" ";" help_lines "${help}")
set(options)
foreach(line IN LISTS help_lines)
  if(line MATCHES "^  (-[A-Za-z?], )?--([a-z][a-z0-9-]*)")
    list(APPEND options "${CMAKE_MATCH_2}")
  endif()
endforeach()
list(LENGTH options count)
if(count LESS 10)
  message(FATAL_ERROR "only ${count} options found in the output of --help:\n${help}")
endif()

# The first cells of the rows of the table under "## Command-line options".
file(STRINGS "${README}" readme_lines ENCODING UTF-8)
set(in_section FALSE)
set(first_cells "")
foreach(line IN LISTS readme_lines)
  if(line MATCHES "^## ")
    if(line STREQUAL "## Command-line options")
      set(in_section TRUE)
    else()
      set(in_section FALSE)
    endif()
    continue()
  endif()
  if(NOT in_section OR NOT line MATCHES "^\\|")
    continue()
  endif()
  # An escaped bar (`PORT\|auto`) stays inside its cell.
  string(REPLACE "\\|" "" row "${line}")
  if(row MATCHES "^\\|([^|]*)\\|")
    string(APPEND first_cells " ${CMAKE_MATCH_1} ")
  endif()
endforeach()
if(first_cells STREQUAL "")
  message(FATAL_ERROR "${README}: no table under \"## Command-line options\"")
endif()

set(missing)
foreach(option IN LISTS options)
  # The option itself, not a longer one that starts with its name.
  if(NOT first_cells MATCHES "--${option}([^a-z0-9-]|$)")
    list(APPEND missing "--${option}")
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing_text)
  message(FATAL_ERROR "${README}: the table of command-line options has no row for ${missing_text}")
endif()
message(STATUS "${count} options of --help, each with its row in ${README}")
