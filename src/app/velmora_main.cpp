#include <QApplication>

#include "app/cli/cli_remote.h"
#include "store/store_startup.h"
#include "ui/frame/startup.h"
#include "ui/theme/app_theme.h"

int main(int argc, char** argv)
{
    // The toolkit first, so platform services answer before the first frame; the fonts before any
    // dialog, so Chinese never shows as boxes.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    velmora::applyAppFonts(app);

    // The cache folder ("saveDb->"), the record adapters, the three stores, the credentials, then the
    // window; or a dialog naming the file that could not be opened.
    velmora::startApplication(velmora::defaultStoreDirectory(), &velmora::cli::serveCommands);
    return QApplication::exec();
}
