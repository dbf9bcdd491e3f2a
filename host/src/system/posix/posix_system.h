#pragma once
// The Linux stand-in for the Windows system queries, so the probes, the command
// table and the companion tool run and can be tested here with fake programs.
//
// run_hidden takes the program from PATH's absolute entries only (never from
// this executable's folder, the current one or a relative entry; see
// find_program). Standard input is /dev/null, both outputs are pipes read
// together with poll(). A child ended by a signal reports the exit code 128 +
// signal number, the way shells do. The child leads a process group of its
// own, which is killed as a whole when the child has ended, time runs out or
// stop() is called, as a job object ends a tree on Windows; a descendant that
// left the group (setsid) comes back to us while the call runs (we are its
// child subreaper) and is ended too. The child stands in "/" with a PATH of
// absolute entries only. There is no registry here: every key is absent. Memory is sysinfo()'s
// total and free RAM in bytes; the disk is statvfs("/") as four counts:
// fragment size as bytes per sector, one sector per cluster, f_blocks clusters
// in all, f_bavail free to this user. The root file system, whatever the
// current folder is, as on Windows the volume Windows is on.
#include "platform/posix/posix_util.h"
#include "system/native_system.h"
