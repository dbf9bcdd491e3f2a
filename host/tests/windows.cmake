# Windows-only parts of the test build, run under Wine.

# What a page could leave beside the program or in the current folder: a
# program and a version.dll that leave a mark when they run.
add_executable(planted_program "${CMAKE_CURRENT_LIST_DIR}/win32/planted.c")
target_compile_options(planted_program PRIVATE -Wall -Wextra)
set_target_properties(planted_program PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/tests/planted")
add_library(planted_version SHARED "${CMAKE_CURRENT_LIST_DIR}/win32/planted.c"
                                   "${CMAKE_CURRENT_LIST_DIR}/win32/planted_version.def")
target_compile_definitions(planted_version PRIVATE FENNICK_PLANTED_LIBRARY)
target_compile_options(planted_version PRIVATE -Wall -Wextra)
set_target_properties(planted_version PROPERTIES
  PREFIX ""
  OUTPUT_NAME version
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/tests/planted")

# The default browser as a test sees it (records the address it is given),
# and the person at the screen for scripts/test-windows (answers a box).
add_executable(url_recorder "${CMAKE_CURRENT_LIST_DIR}/win32/url_recorder.c")
add_executable(box_answer "${CMAKE_CURRENT_LIST_DIR}/win32/box_answer.cpp"
                          "${CMAKE_CURRENT_SOURCE_DIR}/src/platform/win32/wide.cpp")
target_include_directories(box_answer PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
foreach(helper url_recorder box_answer)
  target_compile_options(${helper} PRIVATE ${FENNICK_WARNINGS} -municode)
  target_link_options(${helper} PRIVATE -municode)
  set_target_properties(${helper} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/tests")
endforeach()

# The steps of scripts/smoke-windows that need Win32 or a JSON reader: the
# same program under Wine and on a Windows runner.
add_executable(fennick_smoke "${CMAKE_CURRENT_LIST_DIR}/win32/smoke.cpp"
                             "${CMAKE_CURRENT_LIST_DIR}/win32/smoke_document.cpp"
                             "${CMAKE_CURRENT_SOURCE_DIR}/src/platform/win32/wide.cpp")
target_include_directories(fennick_smoke PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
target_link_libraries(fennick_smoke PRIVATE nlohmann_json::nlohmann_json)
target_compile_options(fennick_smoke PRIVATE ${FENNICK_WARNINGS} -municode)
target_link_options(fennick_smoke PRIVATE -municode)
set_target_properties(fennick_smoke PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/tests")

# The resource tests read fennick.exe through the version API; the import
# tests read both programs.
add_dependencies(fennick_unit fennick fennick-check)
target_link_libraries(fennick_unit PRIVATE version)

# --- the window path against a test engine --------------------------------------
# A stand-in for the WebView2 runtime's engine DLL, laid out as a runtime is:
# <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll with the runtime's version
# in its version resource. One current, one too old, one without the entry.
find_package(GTest REQUIRED)
set(FENNICK_ENGINE_ROOT "${CMAKE_CURRENT_BINARY_DIR}/tests/engines")
file(GLOB WINDOW_PATH_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/win32/*_test.cpp")
fennick_test_suite(fennick_window_path_test ${WINDOW_PATH_TEST_SOURCES})
target_compile_definitions(fennick_window_path_test PRIVATE
  FENNICK_EXE="$<TARGET_FILE:fennick>"
  FENNICK_CHECK_EXE="$<TARGET_FILE:fennick-check>"
  FENNICK_PLANTED_DIR="${CMAKE_CURRENT_BINARY_DIR}/tests/planted"
  FENNICK_ENGINE_ROOT="${FENNICK_ENGINE_ROOT}")
set_target_properties(fennick_window_path_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/tests")
add_dependencies(fennick_window_path_test fennick fennick-check fake_cmd fake_powershell planted_program planted_version
                 url_recorder box_answer)

file(GLOB FENNICK_ENGINE_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/win32/engine/*.cpp")
# The engine stands alone, as the runtime's DLL does, but shares the
# program's COM object base and platform helpers (header-only or compiled in);
# none of the shell's interface declarations.
list(APPEND FENNICK_ENGINE_SOURCES
  "${CMAKE_CURRENT_SOURCE_DIR}/src/platform/win32/win32_util.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/platform/win32/path.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/platform/win32/wide.cpp")
# The engine's interfaces, written from the published table alone.
set(ENGINE_ABI_TABLE "${CMAKE_CURRENT_LIST_DIR}/webview2-abi.json")
set(ENGINE_ABI_H "${GENERATED_DIR}/engine/webview2_engine_abi.h")
fennick_header_from_json("${ENGINE_ABI_TABLE}" gen-engine-abi.mjs "${ENGINE_ABI_H}"
                         "Writing the test engine's interfaces from the published table")
# Compiled once for the three engines below; each compiles on its own only
# what tells it apart (its version, and whether it has the entry point).
set(FENNICK_ENGINE_OWN_SOURCES
  "${CMAKE_CURRENT_LIST_DIR}/win32/engine/entry.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/win32/engine/version.cpp")
list(REMOVE_ITEM FENNICK_ENGINE_SOURCES ${FENNICK_ENGINE_OWN_SOURCES})
add_library(test_engine_shared OBJECT ${FENNICK_ENGINE_SOURCES} "${ENGINE_ABI_H}")
target_include_directories(test_engine_shared PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src" "${GENERATED_DIR}/engine")
target_compile_options(test_engine_shared PRIVATE ${FENNICK_WARNINGS})
function(fennick_test_engine target folder version)
  string(REPLACE "." "," ENGINE_VERSION_COMMAS "${version}")
  set(ENGINE_VERSION "${version}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/generated/${target}.rc")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/win32/engine/engine.rc.in" "${rc}" @ONLY)
  add_library(${target} SHARED ${FENNICK_ENGINE_OWN_SOURCES} $<TARGET_OBJECTS:test_engine_shared> "${rc}"
                               "${ENGINE_ABI_H}")
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src" "${GENERATED_DIR}/engine")
  target_compile_options(${target} PRIVATE ${FENNICK_WARNINGS})
  target_compile_definitions(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:FENNICK_ENGINE_VERSION="${version}" ${ARGN}>)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  target_link_libraries(${target} PRIVATE ole32)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME EmbeddedBrowserWebView
    ARCHIVE_OUTPUT_NAME ${target}
    RUNTIME_OUTPUT_DIRECTORY "${FENNICK_ENGINE_ROOT}/${folder}/EBWebView/x64")
  add_dependencies(fennick_window_path_test ${target})
endfunction()
fennick_test_engine(test_engine 131.0.2903.70 131.0.2903.70)
fennick_test_engine(test_engine_old old 80.0.361.111)
fennick_test_engine(test_engine_without_entry without-entry 131.0.2903.70 FENNICK_ENGINE_WITHOUT_ENTRY)

# --- fennick.exe with the interface table's old fault planted -----------------
# The same program built once more with ICoreWebView2's last three methods
# taken out of the shell's header alone (cmake/plant-slot-fault.cmake): every
# later version's method then sits three entries too low. The test engine,
# whose interfaces come from the published table, must catch it.
set(SLOT_FAULT_DIR "${GENERATED_DIR}/slot-fault")
set(SLOT_FAULT_HEADER "${SLOT_FAULT_DIR}/shell/webview2/com_interfaces.h")
add_custom_command(
  OUTPUT "${SLOT_FAULT_HEADER}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${SLOT_FAULT_DIR}/shell/webview2"
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/src/shell/webview2/com_interfaces.h
          -DOUT=${SLOT_FAULT_HEADER} -P "${CMAKE_SOURCE_DIR}/cmake/plant-slot-fault.cmake"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/shell/webview2/com_interfaces.h" "${CMAKE_SOURCE_DIR}/cmake/plant-slot-fault.cmake"
  COMMENT "Planting the interface table's old fault into a copy of the shell's header"
  VERBATIM)
file(GLOB SLOT_FAULT_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/shell/webview2/*.cpp")
add_library(slot_fault_webview2 OBJECT ${SLOT_FAULT_SOURCES} "${SLOT_FAULT_HEADER}")
# The planted copy is found ahead of the real one; everything else as built.
target_include_directories(slot_fault_webview2 BEFORE PRIVATE "${SLOT_FAULT_DIR}")
target_link_libraries(slot_fault_webview2 PRIVATE fennick_core)
# Its objects stand in for the archive's own web view objects at link time.
add_executable(fennick_slot_fault src/main.cpp resources/fennick.rc $<TARGET_OBJECTS:slot_fault_webview2>)
target_link_libraries(fennick_slot_fault PRIVATE fennick_core fennick_content)
add_dependencies(fennick_slot_fault fennick_ico)
set_target_properties(fennick_slot_fault PROPERTIES
  WIN32_EXECUTABLE ON
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/tests")
add_dependencies(fennick_window_path_test fennick_slot_fault)
target_compile_definitions(fennick_window_path_test PRIVATE FENNICK_SLOT_FAULT_EXE="$<TARGET_FILE:fennick_slot_fault>")
