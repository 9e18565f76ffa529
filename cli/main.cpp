#include <QCoreApplication>
#include <iostream>
#include <unistd.h>

#include "cli/Lyrctl.h"
#include "link/ProgramIdentity.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    lyr::SetProgramIdentity();
    return lyr::cli::RunLyrctl(QCoreApplication::arguments().mid(1), std::cout, std::cerr,
                               isatty(STDERR_FILENO) == 1, true);
}
