// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/qt/QtRig.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include "engine/UpdatePacker.h"

namespace qt_testing {

void NotifyingPlatform::Notify(HotplugKind kind, const std::string& path) {
    m_dispatcher.Post([this, kind, path] {
        if (m_handler) m_handler(kind, path);
    });
}

QtRig::QtRig(SimScenario scenario, SimulatedDevice::Clock clock)
    : device(std::move(scenario), clock, testing_support::DefaultVid(),
             testing_support::DefaultPid(), dispatcher),
      platform(device, dispatcher),
      window(platform, dispatcher) {
    // The file dialog lists the rig's own small folder, never a large or busy one.
    window.SetFileDialogDirectory(QString::fromStdString(dir.Path().string()));
    window.Dlg().SetOutcomeObserver([this](UpdateOutcome o) { outcomes.push_back(o); });
}

void QtRig::Show() {
    window.show();
    QApplication::processEvents();
}

std::string QtRig::ChooseImage(const std::vector<std::uint8_t>& image, const std::string& name) {
    const std::string file = dir.Write(name, FormatUpdateText(image));
    window.Dlg().ChooseUpdateFile(file);
    return file;
}

SimScenario InUpdateMode() {
    SimScenario s;
    s.startInUpdateMode = true;
    return s;
}

void AnswerNextModal(std::function<void(QWidget*)> answer, QObject* context, int triesLeft) {
    QTimer::singleShot(10, context, [answer = std::move(answer), context, triesLeft]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            answer(modal);
        } else if (triesLeft > 0) {
            AnswerNextModal(std::move(answer), context, triesLeft - 1);
        }
    });
}

void ChooseInFileDialog(const QString& path, QString* filter) {
    AnswerNextModal([path, filter](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        if (chooser == nullptr) {
            ADD_FAILURE() << "not the file dialog: " << modal->metaObject()->className();
            modal->close();  // the test goes on instead of waiting for a user
            return;
        }
        if (filter != nullptr) *filter = chooser->nameFilters().join(';');
        // As the user's buttons do: through QDialog, whose accept the file dialog refines.
        QDialog* dialog = chooser;
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed into the name field, as a user would: selectFile leaves the field alone
        // while it has the focus, which it may or may not have by now.
        if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            name->setText(path);
        } else {
            chooser->selectFile(path);
        }
        dialog->accept();
    });
}

}  // namespace qt_testing
