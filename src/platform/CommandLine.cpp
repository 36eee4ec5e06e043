/*
 * Turns the argument list into one StartRequest and leaves printing and exiting to the caller. The
 * parser is told the program's own options and Qt's, then the outcome is chosen in a fixed order:
 * refusal, help, version, run. A stray argument is therefore refused even beside --help, and
 * --help wins over --version. argv is only read, so Qt's options are still there for the
 * application object.
 */
#include "platform/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <optional>
#include <string_view>

#include "platform/ProgramIdentity.h"

namespace zorv {
namespace {

QString FromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The options QGuiApplication and QApplication read themselves: those with a value, then
// those without.
constexpr const char* kQtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                               "qwindowgeometry", "qwindowicon", "qwindowtitle", "display",
                                               "geometry", "name", "title", "icon", "style", "stylesheet",
                                               "session"};
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

const char kDescription[] =
    "Configure keyboards and mice: what each key does on the base and Fn layers, the macros keys\n"
    "play, the lighting, a mouse's DPI stages and polling rate, the sleep time and the profiles\n"
    "a device keeps. Settings are kept in ~/.config/zorv, the macros and each device's\n"
    "configurations and profiles in ~/.local/share/zorv (or where XDG_CONFIG_HOME and\n"
    "XDG_DATA_HOME say).";

}  // namespace

StartRequest ReadCommandLine(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const QString name = FromView(ProgramCommandName());

  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(QString::fromUtf8(kDescription));
  const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
  const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
  const QCommandLineOption silent(
      "silent", "(also -silent) Start as the session's autostart does: when the settings ask to start hidden, the window "
                "is hidden once the program has started and the program stays in the notification area.");
  parser.addOptions({help, version, silent});
  for (const char* option : kQtOptionsWithValue) {
    // Naming a value makes the parser take the next word with the option: in "-platform
    // offscreen", offscreen would otherwise count as a positional argument and the start would be
    // refused.
    QCommandLineOption qt(QString::fromLatin1(option), QString(), "value");
    qt.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qt);
  }
  for (const char* option : kQtFlags) {
    QCommandLineOption qt(QString::fromLatin1(option));
    qt.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qt);
  }

  StartRequest request;
  QString refusal;
  // parse() only reports an error, where process() would print a message and end the program
  // itself.
  if (!parser.parse(arguments)) {
    refusal = parser.errorText();
  } else if (!parser.positionalArguments().isEmpty()) {
    // Both texts go into one arg() call, so a %2 typed by the user is shown as it is and not
    // replaced by the program name.
    refusal = QString("Unexpected argument '%1': %2 takes no arguments.").arg(parser.positionalArguments().first(), name);
  }
  if (!refusal.isEmpty()) {
    request.kind = StartRequest::Kind::Refuse;
    request.text = (name + ": " + refusal + "\nTry '" + name + " --help' for more information.\n").toStdString();
  } else if (parser.isSet(help)) {
    // The usage line names the program by its command, wherever it was started from; the
    // parser takes that name from the application object.
    int count = 1;
    // The application object keeps referring to the count and the argument array, so they are
    // declared before it and outlive it.
    QByteArray command = name.toLocal8Bit();
    char* commandArguments[] = {command.data(), nullptr};
    std::optional<QCoreApplication> app;
    // Made only when no application object exists, as Qt allows one at a time. It is destroyed at
    // the end of this branch, after helpText() has used it, which leaves room for a later one.
    if (QCoreApplication::instance() == nullptr) app.emplace(count, commandArguments);
    request.kind = StartRequest::Kind::Answer;
    request.text = parser.helpText().toStdString();
  } else if (parser.isSet(version)) {
    request.kind = StartRequest::Kind::Answer;
    request.text = (name + ' ' + FromView(ProgramVersion()) + '\n').toStdString();
  } else {
    request.silent = parser.isSet(silent);
  }
  return request;
}

}  // namespace zorv
