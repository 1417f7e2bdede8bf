// The entry point of every test program that uses RunChild: a child run never
// reaches GoogleTest, so its standard output holds only what the body wrote.
#include <gtest/gtest.h>

#include "child_process.h"

int main(int argc, char** argv) {
    RunChildIfAsked(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
