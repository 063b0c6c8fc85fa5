/*
 * Builds the create and edit project forms from shared field rows, each bound to a TextHolder
 * owned by the caller. The create form listens to the git URL's textChanged and shows its error
 * label while the URL is invalid. It keeps the result in m_gitUrlValid for the caller. On first
 * show it sets the branch to "master". The edit form shows URL and branch read-only and has no
 * required marks.
 */
#include "ui/project_manager/dialog/create_project_dialog_widget.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/url_check_util.h"
#include "models/env/text_holder.h"
#include "ui/project_manager/dialog/launch_controls.h"
#include "ui/theme/app_theme.h"

namespace velmora {

namespace {
using namespace Qt::StringLiterals;
} // namespace

CreateProjectDialogWidget::CreateProjectDialogWidget(TextHolder& gitUrl, TextHolder& branch, TextHolder& projectName,
                                                     TextHolder& projectDesc, QWidget* parent)
    : QWidget(parent), m_branch(branch), m_error(new QLabel(u"这不是一个正确的git地址"_s, this))
{
    setObjectName(u"createProjectDialogWidget"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(projectFieldRow(u"项目名"_s, projectName, 1, true, true, this));
    column->addWidget(projectFieldRow(u"项目描述"_s, projectDesc, 4, true, true, this));
    column->addWidget(projectFieldRow(u"git依赖"_s, gitUrl, 1, true, true, this));
    m_error->setObjectName(u"gitUrlError"_s);
    m_error->setFont(appFont(16, QFont::Normal));
    m_error->setStyleSheet(u"color: #e81123; padding-left: 120px; padding-bottom: 8px;"_s);
    column->addWidget(m_error);
    column->addWidget(projectFieldRow(u"分支名称"_s, branch, 1, true, true, this));
    connect(&gitUrl, &TextHolder::textChanged, this, &CreateProjectDialogWidget::urlChanged);
    // Runs once at construction so the label matches the URL the holder already has.
    urlChanged(gitUrl.text());
}

void CreateProjectDialogWidget::urlChanged(const QString& url)
{
    // An empty URL counts as valid, so a fresh form shows no error before anything is typed.
    m_gitUrlValid = url.isEmpty() || isValidGitUrl(url);
    m_error->setVisible(!m_gitUrlValid);
}

void CreateProjectDialogWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show presets the branch. Later shows keep whatever was typed, but any branch
    // set before the first show is overwritten.
    if (!m_shown) {
        m_shown = true;
        m_branch.setText(u"master"_s);
    }
}

EditProjectDialogWidget::EditProjectDialogWidget(TextHolder& gitUrl, TextHolder& branch, TextHolder& projectName,
                                                 TextHolder& projectDesc, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"editProjectDialogWidget"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(projectFieldRow(u"项目名"_s, projectName, 1, false, true, this));
    column->addWidget(projectFieldRow(u"项目描述"_s, projectDesc, 4, false, true, this));
    // maxLines 2 gives a multi-line box. editable false makes both URL and branch read-only.
    column->addWidget(projectFieldRow(u"gitUrl"_s, gitUrl, 2, false, false, this));
    column->addWidget(projectFieldRow(u"branchName"_s, branch, 1, false, false, this));
}

} // namespace velmora
