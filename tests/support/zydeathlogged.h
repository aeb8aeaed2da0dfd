// Test support: a death check that reads the fatal log line. The line goes to stderr inside the
// dying child, where EXPECT_DEATH matches it against the pattern.
#pragma once

#include "zyerror.h"

#include <gtest/gtest.h>

#define EXPECT_DEATH_LOGGED(statement, pattern)                                                    \
    EXPECT_DEATH(                                                                                  \
        {                                                                                          \
            ZyError::logToStderr();                                                                \
            statement;                                                                             \
        },                                                                                         \
        pattern)
