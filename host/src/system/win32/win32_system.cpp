#include "system/win32/win32_system.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cwchar>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/program.h"
#include "platform/win32/wide.h"
#include "system/win32/program_lookup.h"

namespace fennick {

namespace {

Failure last_error_failure() { return system_failure(GetLastError()); }

// --- pipes ----------------------------------------------------------------------

SECURITY_ATTRIBUTES inheritable() {
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  sa.bInheritHandle = TRUE;
  return sa;
}

struct PipePair {
  Handle ours;    // overlapped read end, stays in this process
  Handle theirs;  // inheritable write end, handed to the child
};

// Anonymous pipes cannot do overlapped reads, so each output gets a named pipe
// of its own with a name nobody else uses.
Result<PipePair> make_output_pipe() {
  static unsigned long serial = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::wstring name = L"\\\\.\\pipe\\fennick-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++serial) + L"-" + std::to_wstring(GetTickCount64());
    Handle ours(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536, 65536, 0, nullptr));
    if (!ours) {
      const DWORD code = GetLastError();
      if (code == ERROR_ACCESS_DENIED || code == ERROR_PIPE_BUSY) continue;  // name taken
      return system_failure(code);
    }
    SECURITY_ATTRIBUTES sa = inheritable();
    Handle theirs(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &sa, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!theirs) return last_error_failure();
    return PipePair{std::move(ours), std::move(theirs)};
  }
  return system_failure(ERROR_PIPE_BUSY);
}

// One output being read: an overlapped read stays posted until the child closes
// its end. The destructor never frees the buffer under a read still in flight.
class Drain {
 public:
  Drain(Handle pipe, std::string& sink) : pipe_(std::move(pipe)), sink_(sink) {}
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;
  ~Drain() {
    if (pending_) {
      CancelIoEx(pipe_.get(), &overlapped_);
      DWORD n = 0;
      GetOverlappedResult(pipe_.get(), &overlapped_, &n, TRUE);
    }
  }

  Result<void> init() {
    event_ = Handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event_) return last_error_failure();
    return post();
  }

  bool open() const { return open_; }
  HANDLE event() const { return event_.get(); }

  // Collects a finished read, if there is one, and posts the next.
  Result<void> step() {
    DWORD n = 0;
    if (!GetOverlappedResult(pipe_.get(), &overlapped_, &n, FALSE)) {
      const DWORD code = GetLastError();
      if (code == ERROR_IO_INCOMPLETE) return {};
      pending_ = false;
      if (code == ERROR_BROKEN_PIPE) {
        open_ = false;
        return {};
      }
      return system_failure(code);
    }
    pending_ = false;
    sink_.append(buffer_.data(), n);
    return post();
  }

 private:
  Result<void> post() {
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    ResetEvent(event_.get());
    if (ReadFile(pipe_.get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), nullptr, &overlapped_)) {
      pending_ = true;  // done already; the event is set and step() collects it
      return {};
    }
    const DWORD code = GetLastError();
    if (code == ERROR_IO_PENDING) {
      pending_ = true;
      return {};
    }
    if (code == ERROR_BROKEN_PIPE) {
      open_ = false;
      return {};
    }
    return system_failure(code);
  }

  Handle pipe_;
  Handle event_;
  std::string& sink_;
  OVERLAPPED overlapped_{};
  std::array<char, 65536> buffer_{};
  bool pending_ = false;
  bool open_ = true;
};

using Clock = std::chrono::steady_clock;

DWORD ms_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<DWORD>(std::clamp<long long>(left, 0, 0x7FFFFFFF));
}

// Reads both outputs to their end, whichever has data, so that a child
// blocked on a full pipe is always released. False when the deadline comes
// first or `stop` is set (the caller tells which).
Result<bool> drain_both(Drain& out, Drain& err, HANDLE stop, Clock::time_point deadline) {
  if (auto r = out.init(); !r) return r.failure();
  if (auto r = err.init(); !r) return r.failure();
  while (out.open() || err.open()) {
    std::array<HANDLE, 3> events{stop};
    std::array<Drain*, 2> drains{};
    DWORD count = 0;
    for (Drain* d : {&out, &err}) {
      if (!d->open()) continue;
      events[count + 1] = d->event();
      drains[count] = d;
      ++count;
    }
    const DWORD woke = WaitForMultipleObjects(count + 1, events.data(), FALSE, ms_until(deadline));
    if (woke == WAIT_FAILED) return last_error_failure();
    if (woke == WAIT_TIMEOUT || woke == WAIT_OBJECT_0) return false;
    // Look at every stream, not just the one that woke us, so neither starves.
    for (DWORD i = 0; i < count; ++i) {
      if (auto r = drains[i]->step(); !r) return r.failure();
    }
  }
  return true;
}

// A job that holds the child and everything it starts, ended as one; closing
// the last handle ends it too, so nothing outlives us either.
Result<Handle> make_job() {
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return last_error_failure();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    return last_error_failure();
  }
  return job;
}

bool needs_quotes(const std::wstring& arg) { return arg.empty() || arg.find_first_of(L" \t") != std::wstring::npos; }

void append_argument(std::wstring& line, const std::wstring& arg) {
  const bool quote = needs_quotes(arg);
  if (quote) line.push_back(L'"');
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
    } else {
      // Backslashes count as escapes only right before a quote.
      if (c == L'"') line.append(backslashes + 1, L'\\');
      backslashes = 0;
    }
    line.push_back(c);
  }
  if (quote) {
    line.append(backslashes, L'\\');
    line.push_back(L'"');
  }
}

}  // namespace

std::wstring windows_command_line(const std::wstring& program, const std::vector<std::wstring>& args) {
  std::wstring line;
  // The first word is parsed without escapes: quoting is all it may need.
  if (needs_quotes(program)) {
    line = L"\"" + program + L"\"";
  } else {
    line = program;
  }
  for (const auto& arg : args) {
    line.push_back(L' ');
    append_argument(line, arg);
  }
  return line;
}

NativeSystem::NativeSystem(std::chrono::milliseconds time_limit)
    : time_limit_(time_limit), stop_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

NativeSystem::~NativeSystem() {
  if (stop_event_ != nullptr) CloseHandle(stop_event_);
}

void NativeSystem::stop() {
  stopped_.store(true);
  if (stop_event_ != nullptr) SetEvent(stop_event_);
}

Result<ProcessOutput> NativeSystem::run_hidden(const std::string& program, const std::vector<std::string>& args) {
  if (stopped_.load() || stop_event_ == nullptr) return Failure{std::string(kStopped)};
  const std::wstring wprogram = widen(program);
  const auto path = find_program(wprogram);
  if (!path) return Failure{std::string(kProgramNotFound)};

  std::vector<std::wstring> wargs;
  wargs.reserve(args.size());
  for (const auto& a : args) wargs.push_back(widen(a));
  std::wstring line = windows_command_line(wprogram, wargs);

  SECURITY_ATTRIBUTES sa = inheritable();
  Handle null_in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!null_in) return last_error_failure();
  auto out_pipe = make_output_pipe();
  if (!out_pipe) return out_pipe.failure();
  auto err_pipe = make_output_pipe();
  if (!err_pipe) return err_pipe.failure();

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null_in.get();
  si.hStdOutput = out_pipe.value().theirs.get();
  si.hStdError = err_pipe.value().theirs.get();

  auto job = make_job();
  if (!job) return job.failure();
  // The system folder as the child's current folder: cmd looks for ipconfig
  // and wmic in its current folder first, and ours may be Downloads.
  const std::wstring system = system_folder();

  PROCESS_INFORMATION pi{};
  // Suspended until it is in the job, so that nothing it starts escapes.
  if (!CreateProcessW(path->c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr,
                      system.empty() ? nullptr : system.c_str(), &si, &pi)) {
    return last_error_failure();
  }
  Handle process(pi.hProcess);
  Handle thread(pi.hThread);
  if (!AssignProcessToJobObject(job.value().get(), process.get())) {
    const Failure failure = last_error_failure();
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), INFINITE);
    return failure;
  }
  ResumeThread(thread.get());
  thread.reset();

  // Only the child may hold the write ends now, or the reads never see the end.
  null_in.reset();
  out_pipe.value().theirs.reset();
  err_pipe.value().theirs.reset();

  const auto deadline = std::chrono::steady_clock::now() + time_limit_;

  // Ends the child with everything it started, and waits until it is gone.
  const auto end_child = [&] {
    TerminateJobObject(job.value().get(), 1);
    WaitForSingleObject(process.get(), INFINITE);
  };

  ProcessOutput output;
  {
    Drain out(std::move(out_pipe.value().ours), output.out);
    Drain err(std::move(err_pipe.value().ours), output.err);
    const auto drained = drain_both(out, err, stop_event_, deadline);
    if (!drained || !drained.value()) {
      // Don't leave a child behind that nobody reads any more.
      end_child();
      if (!drained) return drained.failure();
      if (stopped_.load()) return Failure{std::string(kStopped)};
      return time_limit_failure(time_limit_);
    }
  }

  const std::array<HANDLE, 2> ends{process.get(), stop_event_};
  const DWORD waited = WaitForMultipleObjects(2, ends.data(), FALSE, ms_until(deadline));
  if (waited == WAIT_TIMEOUT || waited == WAIT_OBJECT_0 + 1) {
    end_child();
    if (waited != WAIT_TIMEOUT) return Failure{std::string(kStopped)};
    return time_limit_failure(time_limit_);
  }
  if (waited != WAIT_OBJECT_0) return last_error_failure();
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) return last_error_failure();
  output.exit_code = code;
  return output;
}

bool NativeSystem::hklm_key_opens(const std::string& subkey) {
  const std::wstring path = widen(subkey);
  return static_cast<bool>(open_registry_key(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ));
}

std::optional<MemoryStatus> NativeSystem::memory_status() {
  MEMORYSTATUSEX status{};
  static_assert(sizeof status == 64);
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return MemoryStatus{status.ullTotalPhys, status.ullAvailPhys};
}

std::optional<DiskSpace> NativeSystem::disk_space() {
  // The laptop's own disk, the one Windows is on: not the volume of the
  // current folder, which may be the USB stick or the share the program was
  // started from.
  const std::wstring windows = fetch_path([](wchar_t* buf, DWORD size) { return GetWindowsDirectoryW(buf, size); });
  if (windows.empty()) return std::nullopt;
  std::wstring root(windows.size() + 2, L'\0');
  if (GetVolumePathNameW(windows.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
    root.resize(wcslen(root.c_str()));
  } else {
    root = windows.substr(0, 3);  // "C:\"
  }
  DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, total_clusters = 0;
  if (!GetDiskFreeSpaceW(root.c_str(), &sectors_per_cluster, &bytes_per_sector, &free_clusters, &total_clusters)) {
    return std::nullopt;
  }
  return DiskSpace{sectors_per_cluster, bytes_per_sector, free_clusters, total_clusters};
}

std::unique_ptr<System> make_native_system() { return std::make_unique<NativeSystem>(); }

}  // namespace fennick
