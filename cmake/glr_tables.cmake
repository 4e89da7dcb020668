# Parse tables of the GLR engine. A grammar file (NAME.bison: a Bison
# grammar without actions) goes through Bison's LALR(1) construction with
# --xml, and glr_tablegen turns the automaton into gen/NAME_tables.cpp and
# gen/NAME_tables.h. The generator is a host tool and does not link
# kemlu_core, which holds the tables it makes.

add_executable(glr_tablegen ${CMAKE_SOURCE_DIR}/tools/glr_tablegen.cpp)

# kemlu_glr_tables(GRAMMAR NAMESPACE NAME OUT_VAR): the generated source
# defines NAMESPACE::NAME (an elkhound::packed_tables); OUT_VAR receives it.
# A grammar under src/LAYER/ gets its tables in gen/LAYER/, included as
# "LAYER/NAME_tables.h"; any other grammar gets them in gen/.
function(kemlu_glr_tables grammar ns name out_var)
  get_filename_component(base ${grammar} NAME_WE)
  get_filename_component(gdir ${grammar} DIRECTORY)
  set(out ${KEMLU_GEN_DIR})
  if(gdir MATCHES "^${CMAKE_SOURCE_DIR}/src/")
    file(RELATIVE_PATH glayer ${CMAKE_SOURCE_DIR}/src ${gdir})
    set(out ${KEMLU_GEN_DIR}/${glayer})
    file(MAKE_DIRECTORY ${out})
  endif()
  set(xml ${out}/${base}.xml)
  set(cpp ${out}/${base}_tables.cpp)
  set(hdr ${out}/${base}_tables.h)
  add_custom_command(
    OUTPUT ${cpp} ${hdr}
    # Bison enforces %expect and %expect-rr; -Wno-other only silences its
    # note that %expect-rr is meant for its own GLR parsers.
    COMMAND ${BISON_EXECUTABLE} -Wall -Wno-other -Werror --xml=${xml}
            --output=${out}/${base}.bison.c ${grammar}
    COMMAND glr_tablegen ${xml} ${cpp} ${hdr} ${ns} ${name}
    DEPENDS ${grammar} glr_tablegen
    COMMENT "GLR tables for ${base}"
    VERBATIM)
  set(${out_var} ${cpp} PARENT_SCOPE)
endfunction()

# The installation-script grammar.
kemlu_glr_tables(${CMAKE_SOURCE_DIR}/src/tp/tp_grammar.bison kemlu::tp_grammar tables KEMLU_TP_TABLES)
list(APPEND KEMLU_SOURCES ${KEMLU_TP_TABLES})

# Small grammars of the engine's tests, compiled into glr_test only.
file(GLOB KEMLU_GLR_TOY_GRAMMARS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/glr/*.bison)
set(KEMLU_GLR_TOY_SOURCES "")
foreach(toy ${KEMLU_GLR_TOY_GRAMMARS})
  get_filename_component(toyname ${toy} NAME_WE)
  kemlu_glr_tables(${toy} kemlu::glr_toys ${toyname} toy_cpp)
  list(APPEND KEMLU_GLR_TOY_SOURCES ${toy_cpp})
endforeach()
function(kemlu_glr_attach_toys)
  if(TARGET glr_test AND KEMLU_GLR_TOY_SOURCES)
    target_sources(glr_test PRIVATE ${KEMLU_GLR_TOY_SOURCES})
  endif()
endfunction()
cmake_language(DEFER CALL kemlu_glr_attach_toys)
