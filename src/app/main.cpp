#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zarvelo"));
    QTextStream(stdout) << "Zarvelo " << ZARVELO_VERSION << "\n";
    return 0;
}
