#pragma once

#include <QLabel>

#include "models/workshop/log_match_index.h"

namespace velmora {

class ExecLogView;

// Beside a log's search box: "i/N" while a match is current, "共 N 处" otherwise, empty without a
// search text. Follows a log that grows (new rows are counted as they arrive) or is emptied.
class LogMatchLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogMatchLabel)

public:
    explicit LogMatchLabel(const ExecLogView& view, QWidget* parent = nullptr);

    void refresh();

private:
    const ExecLogView& m_view;
    LogMatchIndex m_index;
};

} // namespace velmora
