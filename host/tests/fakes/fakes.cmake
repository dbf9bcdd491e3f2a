# One fake of the Windows command interpreter and PowerShell for every suite
# and the benchmarks, answering from answers.h: Linux runs put
# FENNICK_FAKES_DIR first on PATH (cmd and powershell there), Wine runs copy
# fake_cmd.exe and fake_powershell.exe to where Windows keeps the real ones.
if(WIN32)
  set(FENNICK_FAKES_DIR "${CMAKE_CURRENT_BINARY_DIR}/tests")
else()
  set(FENNICK_FAKES_DIR "${CMAKE_CURRENT_BINARY_DIR}/tests/fakes")
endif()
foreach(tool cmd powershell)
  add_executable(fake_${tool} "${CMAKE_CURRENT_LIST_DIR}/fake_tool.c")
  target_compile_options(fake_${tool} PRIVATE ${FENNICK_WARNINGS})
  set_target_properties(fake_${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${FENNICK_FAKES_DIR}")
  if(WIN32)
    target_compile_options(fake_${tool} PRIVATE -municode)
    target_link_options(fake_${tool} PRIVATE -municode)
  else()
    set_target_properties(fake_${tool} PROPERTIES OUTPUT_NAME ${tool})
  endif()
endforeach()

# The browser in a test's place: it starts the real one and lets the test see
# and speak on the window's DevTools session (e2e/devtools_tap.h).
if(NOT WIN32)
  add_executable(devtools_tap "${CMAKE_CURRENT_LIST_DIR}/devtools_tap.cpp")
  target_compile_options(devtools_tap PRIVATE ${FENNICK_WARNINGS})
  target_link_libraries(devtools_tap PRIVATE nlohmann_json::nlohmann_json)
  set_target_properties(devtools_tap PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${FENNICK_FAKES_DIR}" OUTPUT_NAME devtools-tap)
endif()
