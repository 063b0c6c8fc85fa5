// Child process of the box durability and lock tests.
//   box_writer_child write HOME NAME  - appends and replaces entries until killed, printing a line
//                                        after each write has returned
//   box_writer_child open HOME NAME   - tries to open the box; exit 0 when opened, 3 when refused
//                                        because another process holds it, 5 when refused otherwise
#include <QCoreApplication>
#include <QString>
#include <cstdio>

#include "store/box/box.h"

using namespace velmora;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: box_writer_child write|open HOME NAME\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    BoxStorage::init(QString::fromLocal8Bit(argv[2]));
    const BoxOpenResult opened = BoxStorage::openBox(QString::fromLocal8Bit(argv[3]));
    if (!opened.ok()) {
        std::printf("refused: %s\n", opened.describe().toUtf8().constData());
        return opened.busy ? 3 : 5;
    }
    if (mode == QStringLiteral("open")) {
        std::printf("opened\n");
        return 0;
    }
    Box* box = opened.box;
    // Bounded: the parent kills the process long before the end.
    for (int i = 0; i < 1000000; ++i) {
        if (i % 3 == 0 && box->length() > 0) {
            if (!box->putAt(0, QStringLiteral("r%1").arg(i))) {
                return 4;
            }
            std::printf("put %d\n", i);
        } else {
            box->add(QStringLiteral("a%1").arg(i));
            std::printf("add %d\n", i);
        }
        std::fflush(stdout);
        QCoreApplication::processEvents(); // lets scheduled compactions run between writes
    }
    return 0;
}
