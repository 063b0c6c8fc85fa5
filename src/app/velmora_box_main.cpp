// velmora-box: looks into, checks and rebuilds box files of the record stores.
#include <QCoreApplication>

#include "app/box_tool/box_tool.h"

int main(int argc, char* argv[])
{
    // Only for the arguments in the system's encoding; the tool runs no event loop.
    QCoreApplication app(argc, argv);
    return velmora::boxtool::run(QCoreApplication::arguments().mid(1), stdout, stderr);
}
