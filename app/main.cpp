#include "app/untSQL.h"
#include "app/Startup.h"
#include "platform/core/TemporaryFiles.h"
#include "platform/data/LocalTime.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    fixLocalTimeZoneLookup();
    // Closing the session or a kill during a save must not leave its temporary file beside the user's.
    removeTemporaryFilesOnSignals();
    QApplication application(argc, argv);
    initializePlatform();
    TForm1 form1;
    form1.show();
    return QApplication::exec();
}
