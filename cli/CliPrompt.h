#pragma once
// Answers the operations' messages and questions on the command line: messages are
// printed as lines, questions are printed with the answer the options give.

#include <QString>
#include <ostream>

#include "link/UserPrompt.h"

namespace lyr::cli {

class CliPrompt : public UserPrompt {
public:
    CliPrompt(std::ostream& out, bool answerYes) : out_(out), answerYes_(answerYes) {}

    void inform(const QString& text) override { print(text); }
    QCoro::Task<bool> confirm(QString text) override
    {
        print(text + (answerYes_ ? QStringLiteral(" [Yes]") : QStringLiteral(" [No]")));
        co_return answerYes_;
    }
    void setAnswerYes(bool yes) { answerYes_ = yes; }

    void print(const QString& text) { out_ << text.toStdString() << std::endl; }

private:
    std::ostream& out_;
    bool answerYes_;
};

}  // namespace lyr::cli
