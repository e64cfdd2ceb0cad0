#include "app/Startup.h"
#include "app/untSQL.h"
#include "platform/core/TemporaryFiles.h"
#include "platform/data/LocalTime.h"

#include <QApplication>

using namespace quelvar::app;
using namespace quelvar::core;
using namespace quelvar::engine;

int main(int argc, char* argv[]) {
    quelvar::data::fixLocalTimeZoneLookup();
    // Closing the session or a kill during a save must not leave its temporary file beside the user's.
    removeTemporaryFilesOnSignals();
    QApplication application(argc, argv);
    initializePlatform();
    TForm1 form1(EngineSettings::fromEnvironment());
    form1.show();
    return QApplication::exec();
}
