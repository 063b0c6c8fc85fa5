#pragma once

#include <QWidget>

#include "store/records/package_setting.h"

namespace velmora {

class Expander;

// The read-only view of a job's settings: a section "查看作业配置", open at first, with one line per
// setting that has a value (command, update log, JDK path, platform, merge branches, APK location).
// A null setting shows nothing: the card stays hidden and has no section.
class JobSettingCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JobSettingCard)

public:
    explicit JobSettingCard(const PackageSettingPtr& setting, QWidget* parent = nullptr);

    // Null when there is no setting.
    Expander* expander() const { return m_expander; }
    // The label and the whole value of every line shown, in order.
    static QList<QPair<QString, QString>> settingLines(const PackageSetting& setting);

private:
    Expander* m_expander = nullptr;
};

} // namespace velmora
