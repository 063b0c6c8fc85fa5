#include <gtest/gtest.h>

#include <QCoreApplication>

// Headless tests: one QCoreApplication for the whole run, so timers, processes and sockets work.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
