# Copies the shell's com_interfaces.h from IN to OUT with ICoreWebView2's last
# three methods taken out: the fault the test engine must catch, planted into
# the header alone. Stops the build when the header no longer holds them, so
# that the plant can never quietly become a copy.
#   cmake -DIN=... -DOUT=... -P plant-slot-fault.cmake
file(READ "${IN}" text)
string(FIND "${text}" "virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter" from)
string(FIND "${text}" "remove_WindowCloseRequested(EventRegistrationToken token) = 0;" to)
if(from EQUAL -1 OR to EQUAL -1)
  message(FATAL_ERROR "plant-slot-fault: ICoreWebView2's last methods are not where they were in ${IN}")
endif()
# From the start of the first one's line to the end of the last one's.
string(SUBSTRING "${text}" 0 ${from} head)
string(FIND "${head}" "\n" line_start REVERSE)
math(EXPR line_start "${line_start} + 1")
string(LENGTH "remove_WindowCloseRequested(EventRegistrationToken token) = 0;\n" tail_length)
math(EXPR after "${to} + ${tail_length}")
string(SUBSTRING "${text}" 0 ${line_start} before)
string(SUBSTRING "${text}" ${after} -1 rest)
file(WRITE "${OUT}" "${before}${rest}")
