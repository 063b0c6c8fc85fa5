/*
 * Builds what a click on a stage card opens. openStageDetails chooses between a dialog holding
 * only the build-info card and a generic dialog whose body resultView assembles from the result's
 * text and, when there is one, its log. resultView returns a widget with no parent, which the
 * dialog receives. The log goes to the debug output before either dialog is built.
 */
#include "ui/work_shop/stage_dialogs.h"

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/text_util.h"
#include "ui/comm/app_info_card.h"
#include "ui/comm/dialog_util.h"
#include "ui/theme/app_theme.h"

namespace velmora {

namespace {

// Fixed height of the log card; the report above it is capped at 220, so the body's height stays
// bounded however long either text is.
constexpr int kLogCardHeight = 350;

QWidget* resultView(const OrderExecuteResult& result)
{
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("stageResultView"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // Selectable by mouse only, so a user can copy part of a failure report but cannot edit it.
    auto* text = new QLabel(result.toString(), content);
    text->setObjectName(QStringLiteral("stageResultText"));
    text->setFont(withVisibleWeight(appFont(20)));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long report (a failed command's whole output) scrolls instead of stretching the dialog.
    auto* textArea = new QScrollArea(content);
    textArea->setObjectName(QStringLiteral("stageResultTextArea"));
    textArea->setWidget(text);
    // A resizable widget makes the label take the area's width, so word wrap breaks against it;
    // with the horizontal bar off, long lines wrap instead of scrolling sideways.
    textArea->setWidgetResizable(true);
    textArea->setFrameShape(QFrame::NoFrame);
    textArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selector also reaches the area's viewport and the label inside it, so the dialog's
    // background shows through all three.
    textArea->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    textArea->setMaximumHeight(220);
    column->addWidget(textArea);

    // Without a log no card is added, and the report alone fills the body.
    if (!empty(result.executeLog)) {
        auto* log = new QPlainTextEdit(content);
        log->setObjectName(QStringLiteral("stageLogCard"));
        log->setReadOnly(true);
        log->setFont(withVisibleWeight(appFont(16)));
        log->setFixedHeight(kLogCardHeight);
        log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        log->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: #24292e; border: none;"
                                          " border-radius: 8px; padding: 6px; }"));
        // Wrapped to the widget's width; the fixed height makes a long log scroll inside the card.
        log->setPlainText(*result.executeLog);
        column->addWidget(log);
    }
    return content;
}

} // namespace

CustomDialog* openStageDetails(QWidget* page, const TaskStage& stage)
{
    // No result yet: nothing opens and the caller gets null.
    if (!stage.executeResult) {
        return nullptr;
    }
    const OrderExecuteResult& result = *stage.executeResult;
    // With no log, value_or leaves only the prefix in the debug line.
    qDebug().noquote() << QStringLiteral("执行日志：") + result.executeLog.value_or(QString());
    // A result that yields app info shows only the info card; its text and log do not appear in
    // this dialog.
    if (const std::optional<MyAppInfo> info = result.appInfo()) {
        return DialogUtil::showCustomDialog(page, QStringLiteral("流程结束"), new AppInfoCard(*info, true));
    }
    CustomDialogOptions options;
    options.confirmText = QStringLiteral("我知道了...");
    // Only the confirm button remains, since the dialog just reports.
    options.showCancel = false;
    return DialogUtil::showCustomDialog(page, stage.stageName, resultView(result), options);
}

} // namespace velmora
