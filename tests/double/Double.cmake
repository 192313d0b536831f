# The scriptable test double of the conversion library: the complete one and
# builds that each lack one export.
function(add_transcoda_double name omitted)
  add_library(${name} MODULE ${CMAKE_SOURCE_DIR}/tests/double/TranscodaDouble.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(omitted)
    target_compile_definitions(${name} PRIVATE OMIT_${omitted})
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden)
  if(WIN32)
    # Undecorated stdcall names (RV_KTRtoAVI, not _RV_KTRtoAVI@12).
    target_link_options(${name} PRIVATE -Wl,--kill-at -static -static-libgcc -static-libstdc++)
    set_target_properties(${name} PROPERTIES SUFFIX ".dll")
  endif()
endfunction()

add_transcoda_double(TranscodaDouble "")
add_transcoda_double(TranscodaDouble_noGetSwitchPercent RV_AVIGetSwitchPercent)
add_transcoda_double(TranscodaDouble_noPutData RV_AVIPutData)

# Built with the wrong calling convention (the callee leaves its arguments on
# the stack): the tests must tell it apart.
if(WIN32)
  add_transcoda_double(TranscodaDouble_cdecl "")
  target_compile_definitions(TranscodaDouble_cdecl PRIVATE CONVERTER_CALL=__cdecl)
endif()
