# Shows that includes run one way: with the include root a folder's library
# is built against, a header of every folder below it can be included and
# a header of any folder above it (or, for audio and graphics/render, beside
# it) cannot. Also refuses includes that climb out of their folder with "..",
# which would get past the roots.
#
# cmake -DCXX=<compiler> -DROOTS=<include roots> -DFOLDERS=<a,b,...> -DSRC=<src>
#       -DWORK=<scratch folder> -P check.cmake
# FOLDERS lists the folders from the bottom up.

string(REPLACE "," ";" folders "${FOLDERS}")
file(MAKE_DIRECTORY ${WORK})
set(failures "")

# Preprocesses the headers with the folder's include root; they must be found
# or refused.
function(probe folder headers outcome)
  string(REPLACE "/" "_" name ${folder})
  set(file ${WORK}/probe_${name}.cpp)
  set(text "")
  foreach(header IN LISTS headers)
    string(APPEND text "#include \"${header}\"\n")
  endforeach()
  file(WRITE ${file} "${text}")
  execute_process(COMMAND ${CXX} -std=c++20 -E -o /dev/null -I${ROOTS}/${name} ${file}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(outcome STREQUAL "found" AND NOT rc EQUAL 0)
    set(failures "${failures}${folder} cannot include its own headers or those below:\n${err}\n" PARENT_SCOPE)
  elseif(outcome STREQUAL "refused")
    if(rc EQUAL 0)
      set(failures "${failures}${folder} can include ${headers}, which stands above it\n" PARENT_SCOPE)
    elseif(NOT err MATCHES "No such file")
      set(failures "${failures}${folder} including ${headers} failed for another reason:\n${err}\n" PARENT_SCOPE)
    endif()
  endif()
endfunction()

list(LENGTH folders count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET folders ${i} own)
  foreach(j RANGE ${last})
    list(GET folders ${j} other)
    file(GLOB_RECURSE headers RELATIVE ${SRC} ${SRC}/${other}/*.h)
    list(SORT headers)
    list(GET headers 0 header)
    set(beside FALSE)
    if((own STREQUAL "audio" AND other STREQUAL "graphics/render") OR
       (own STREQUAL "graphics/render" AND other STREQUAL "audio"))
      set(beside TRUE)
    endif()
    if(j EQUAL i AND NOT own STREQUAL "platform")
      # Every header of the folder: none may reach above it. (The platform's
      # backend headers need the toolkits' include paths.)
      file(GLOB own_headers RELATIVE ${SRC} ${SRC}/${own}/*.h)
      probe(${own} "${own_headers}" found)
    elseif(j EQUAL i)
      probe(${own} ${header} found)
    elseif(j GREATER i OR beside)
      probe(${own} ${header} refused)
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE sources ${SRC}/*.h ${SRC}/*.cpp)
foreach(source IN LISTS sources)
  file(STRINGS ${source} climbing REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\.")
  if(climbing)
    set(failures "${failures}${source} climbs out of its folder: ${climbing}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
