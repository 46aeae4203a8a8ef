// ITableProblemUi: how the catalogue service tells the user of a table it cannot read or write.
// The shell answers with message boxes over the main window; the service holds no window code.
// Portable: no platform header.
#ifndef APP_TABLEPROBLEMUI_H
#define APP_TABLEPROBLEMUI_H

class ITableProblemUi {
public:
    // How grave what is told is: a change the table refused, a read that failed, or damage
    // after which the program ends.
    enum Severity { REFUSED, FAILED, FATAL };

    // Shows the text with an OK button; returns once the user has answered.
    virtual void Tell(const char* text, Severity severity) = 0;
    // Shows the offer to rebuild a table's index with Yes and No; true for Yes.
    virtual bool AskRebuild(const char* text) = 0;
    // Ends the program in order with exit code 1: the main window closes as Exit closes it, once
    // the message being handled has returned.
    virtual void EndInOrder() = 0;

protected:
    ~ITableProblemUi() = default;
};

#endif
