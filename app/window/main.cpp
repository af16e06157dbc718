// kuvo3: the KUVO3 LiDAR estimator window. The File menu runs the three steps.
#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <cstring>
#include <optional>
#include <string>

#include "app/window/dialogs.h"
#include "app/window/form1.h"
#include "common/memory_release.h"
#include "common/system_paths.h"

namespace {

// The option is a function-local static, so the object registered with the parser is the same one
// that main later asks about with isSet and value.
const QCommandLineOption& RootOption() {
    static const QCommandLineOption option(
        QStringLiteral("root"),
        QStringLiteral("Folder that stands for drive c: (default: $KUVO3_ROOT, else the current folder)."),
        QStringLiteral("DIR"));
    return option;
}

const QCommandLineOption& ModelsOption() {
    static const QCommandLineOption option(
        QStringLiteral("models"),
        QStringLiteral("Models file (from kuvo3-cli --calibrate) for Step 3 instead of the fixed models; also "
                       "Models > Use a models file."),
        QStringLiteral("FILE"));
    return option;
}

// Both paths through main call this, so the help text is the same whether or not a display is
// available. It must run before the parser processes the arguments, since an unregistered option
// is an error there.
void DescribeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "KUVO3 LiDAR estimator: volume, basal area, stem number, mean height and mean\n"
        "diameter for circular sample plots (r = 11.28 m) from airborne laser pulse tiles.\n"
        "\n"
        "The File menu runs the steps in order: Step 1 loads a terrain model (a .hdr header\n"
        "and its float32 raster), Step 2 writes ROOT/data/kuvo3_alat_heights.txt, Step 3\n"
        "writes ROOT/data/Regression_results.txt from the tiles under\n"
        "ROOT/data/als2004/repros/bin/.\n"
        "\n"
        "ROOT stands for drive c: of the original file paths: --root DIR, else the\n"
        "environment variable KUVO3_ROOT, else the current folder."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(RootOption());
    parser.addOption(ModelsOption());
}

// The names must be set before QSettings is default-constructed, because it finds its storage by
// them, and before the parser handles --version, which prints the name and version.
void SetApplicationNames() {
    QCoreApplication::setOrganizationName(QStringLiteral("kuvo3"));
    QCoreApplication::setApplicationName(QStringLiteral("kuvo3"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KUVO3_VERSION));
}

// True when the command line only asks for the help or the version, which need no display.
bool AsksForTextOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* text_option : {"-h", "--help", "--help-all", "-help", "-?", "-v", "--version"}) {
            if (std::strcmp(argv[i], text_option) == 0) return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // A QApplication would need a display just to print text, so this path makes do with a
    // QCoreApplication.
    if (AsksForTextOnly(argc, argv)) {
        QCoreApplication text_app(argc, argv);
        SetApplicationNames();
        QCommandLineParser parser;
        DescribeOptions(parser);
        parser.process(text_app);  // prints the text and ends the program
        return 0;
    }

    kuvo3::ReleaseLargeBlocksPromptly();
    QApplication app(argc, argv);
    SetApplicationNames();
    QCommandLineParser parser;
    DescribeOptions(parser);
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        // Positional arguments are not accepted; showHelp prints the help and ends the program
        // with exit code 2.
        parser.showHelp(2);
    }

    // Stays empty without --root, so that ResolveRoot can tell a missing option from a given
    // folder.
    std::optional<std::string> root;
    if (parser.isSet(RootOption())) root = QFile::encodeName(parser.value(RootOption())).toStdString();

    // The folder of the last terrain header, kept from one start to the next.
    QSettings settings;
    // The settings and dialogs are declared before the form and so are destroyed after it; the
    // form keeps using both for as long as it lives.
    kuvo3::window::QtDialogs dialogs;
    kuvo3::window::Form1 form(kuvo3::ResolveRoot(root), dialogs, &settings);
    form.show();
    // The window is already shown here, so a message about an unreadable models file has a visible
    // parent. The result is not checked: the program then goes on with the fixed models.
    if (parser.isSet(ModelsOption())) form.UseModelsFile(QFile::encodeName(parser.value(ModelsOption())).toStdString());
    return QApplication::exec();
}
