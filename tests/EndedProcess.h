#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// The ID of a process that has ended: a child that exits at once and has
// been waited for, as a run that ended left its files named. Call it under
// ASSERT_NO_FATAL_FAILURE.
inline void endedProcessID(pid_t& pid)
{
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
}
