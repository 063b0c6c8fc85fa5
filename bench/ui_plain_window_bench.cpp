// The peer of Velmora's cold start in bench/run.sh: a plain Qt window showing one label of Chinese
// text, so it loads fonts as the application does. It opens at the size of Velmora's first window
// (src/ui/frame/startup.cpp), so both paint, and are read back by the frame detector, at one size.
// It stays open until it is ended from outside.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("安卓构建工作台"));
    label.setAlignment(Qt::AlignCenter);
    label.resize(1280, 800);
    label.show();
    return QApplication::exec();
}
