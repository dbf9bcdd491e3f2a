// The test engine's interfaces come from the published table, never from the
// shell's declarations: a method the shell reaches through a wrong slot lands
// on one the engine does not play, and the test that caused it fails. Here
// the interface table's old fault (ICoreWebView2 without its last three
// methods) is planted into the shell's header alone, and the engine names it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "engine_run.h"

namespace fennick {
namespace {

using namespace engine_run;

class InterfaceTable : public ProgramFolderTest {
 protected:
  InterfaceTable() : ProgramFolderTest("fennick-slot-fault", FENNICK_SLOT_FAULT_EXE, "fennick.exe") {}
};

TEST_F(InterfaceTable, AShiftedSlotInTheShellsHeaderIsACallTheEngineDoesNotPlay) {
  auto running =
      start_with_engine(folder_, program(), {}, "close\n", engine_folder(kCurrentVersion), IDNO, "slot-fault");
  const Started r = finish_with_engine(folder_, *running, "slot-fault", /*unplayed_allowed=*/true);
  const auto calls = unplayed_calls(r.log);
  // add_DownloadStarting, three entries too low: where the runtime keeps
  // ICoreWebView2_3::ClearVirtualHostNameToFolderMapping.
  EXPECT_NE(
      std::find(calls.begin(), calls.end(), "the shell called ICoreWebView2_3::ClearVirtualHostNameToFolderMapping"),
      calls.end())
      << r.output.out << r.output.err;
  // And the view never stood: the program stopped, as on a real runtime.
  EXPECT_NE(r.output.exit_code, 0u);
}

}  // namespace
}  // namespace fennick
