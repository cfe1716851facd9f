// The processing and completion screens, the licences and about sheets and the support window.

#include "Screenshots.h"
#include "ScriptedProcessor.h"
#include "ServiceFakes.h"
#include "TestLanguage.h"

#include "controller/BatchController.h"
#include "files/CSVReportService.h"
#include "files/OutputFolderStore.h"
#include "files/OutputPathService.h"
#include "model/DeliveryCheck.h"
#include "platform/DefaultSupportPresenter.h"
#include "platform/SupportManager.h"
#include "theme/style/SVTheme.h"
#include "views/main/MainWindowView.h"
#include "views/sheets/AboutView.h"
#include "views/sheets/LicensesView.h"
#include "views/sheets/SupportView.h"
#include "window/WindowModel.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QThread>

#include <functional>

using namespace Screenshots;

namespace {

std::unique_ptr<MainWindowView> makeWindow(const QString& work, const QStringList& names)
{
    auto panels = std::make_shared<FakePanels>();
    panels->destination = QUrl::fromLocalFile(work + QStringLiteral("/Rendered stems"));
    QDir().mkpath(panels->destination->toLocalFile());
    auto analyzer = std::make_shared<FakeAnalyzer>();
    analyzer->measurement = LoudnessMeasurement{-27.3, -3.1, 6.2, -37.5, 0.2};

    BatchControllerServices services;
    services.importService = std::make_shared<FakeImporter>();
    services.outputPathService = std::make_shared<OutputPathService>();
    services.folderStore = std::make_shared<OutputFolderStore>(work + QStringLiteral("/store.ini"));
    services.analysisService = analyzer;
    services.processingService = std::make_shared<ScriptedProcessor>(false);
    services.csvReportService = std::make_shared<CSVReportService>();
    const WindowServices windowServices{panels, std::make_shared<DefaultSupportPresenter>(),
                                        std::make_shared<FakeRevealer>()};

    auto window = std::make_unique<MainWindowView>(services, windowServices);
    window->resize(980, 720);
    window->show();
    BatchController* vm = window->controller();
    WindowModel* wm = window->model();
    wm->chooseOutputFolder();
    QList<QUrl> urls;
    for (const QString& name : names) {
        urls.append(QUrl::fromLocalFile(QStringLiteral("/home/maria/Audio/") + name));
    }
    vm->importURLs(urls);
    waitFor([vm] { return !vm->isAnalyzing(); });
    return window;
}

} // namespace

bool Screenshots::renderRunScreens(const QString& folder, const QString& work)
{
    bool ok = true;
    for (const bool russian : {false, true}) {
        LanguageManager::shared().setSelection(russian ? AppLanguage::ru : AppLanguage::en);
        const QString suffix = russian ? QStringLiteral("-ru") : QString();
        {
            auto window = makeWindow(
                work, {QStringLiteral("Opening_Theme_Full_Mix.wav"), QStringLiteral("Rain on the window (long).wav"),
                       QStringLiteral("Crowd_Murmur_Lobby_Before_Curtain_Stereo_48k_"
                                      "Room_Tone_hold.wav"),
                       QStringLiteral("Footsteps_Wood_hold.wav"), QStringLiteral("Narration_Scene_04_hold.wav")});
            BatchController* vm = window->controller();
            WindowModel* wm = window->model();
            wm->process();
            ok &= waitFor([vm] { return vm->processedCount() == 2 && vm->currentFileName(); });
            ok &= waitFor([&window] {
                return window->runProgress().running().size() == 3 && window->runProgress().overall() > 0.5;
            });
            ok &= save(window.get(), folder, QStringLiteral("06-processing") + suffix);
            if (!russian) {
                ok &= save(window.get(), folder, QStringLiteral("processing-three-running"));
            }
            wm->cancelProcessing();
            waitFor([vm] { return !vm->isProcessingRunActive(); });
        }
        {
            auto window =
                makeWindow(work, {QStringLiteral("Opening_Theme_Full_Mix.wav"), QStringLiteral("kick.wav"),
                                  QStringLiteral("Snare_limited.wav"), QStringLiteral("Thunder_limited.wav"),
                                  QStringLiteral("take05_broken.wav"), QStringLiteral("Bell_Tower_Noon.wav")});
            WindowModel* wm = window->model();
            wm->process();
            ok &= waitFor([] { return SupportManager::shared().window() != nullptr; });
            ok &= save(SupportManager::shared().window(), folder, QStringLiteral("09-support") + suffix);
            // Every job has ended: the screen waits for the support window, with nothing left to cancel.
            ok &= save(window.get(), folder, QStringLiteral("processing-awaiting-support") + suffix);
            SupportManager::shared().window()->close();
            ok &= waitFor([wm] { return wm->screenState() == AppScreenState::completed; });
            ok &= save(window.get(), folder, QStringLiteral("07-completion") + suffix);

            if (auto panels = std::dynamic_pointer_cast<FakePanels>(wm->services().panelPresenter)) {
                panels->saveTarget = QUrl::fromLocalFile(work + QStringLiteral("/Sonavel Report.csv"));
            }
            window->findChild<QPushButton*>(QStringLiteral("exportReportButton"))->click();
            ok &= save(window.get(), folder, QStringLiteral("completion-report-saved") + suffix);

            window->findChild<QPushButton*>(QStringLiteral("licensesButton"))->click();
            settle();
            auto* licenses = window->findChild<LicensesView*>();
            if (licenses) {
                licenses->findChild<QPushButton*>(QStringLiteral("licenseToggle"))->click();
            }
            ok &= save(licenses, folder, QStringLiteral("08-licenses") + suffix);
            if (licenses) {
                licenses->close();
            }
            window->findChild<QPushButton*>(QStringLiteral("aboutButton"))->click();
            settle();
            auto* about = window->findChild<AboutView*>();
            ok &= save(about, folder, QStringLiteral("10-about") + suffix);
            if (about) {
                about->close();
            }
            settle();
        }
        {
            // A batch delivered to EBU R128: how many outputs meet it, the others with what they missed.
            auto window = makeWindow(work, {QStringLiteral("Spot_30s_Final.wav"), QStringLiteral("Spot_30s_hot.wav"),
                                            QStringLiteral("Promo_Evening.wav"), QStringLiteral("Promo_loud.wav"),
                                            QStringLiteral("Trailer_Cut_B.wav")});
            BatchController* vm = window->controller();
            WindowModel* wm = window->model();
            vm->deliverTo(DeliverySpec::withId(QStringLiteral("ebu-r128")));
            wm->process();
            ok &= waitFor([] { return SupportManager::shared().window() != nullptr; });
            SupportManager::shared().window()->close();
            ok &= waitFor([wm] { return wm->screenState() == AppScreenState::completed; });
            ok &= save(window.get(), folder,
                       QStringLiteral("completion-spec-") + (russian ? QStringLiteral("ru") : QStringLiteral("en")));
        }
        {
            // Failed and warned files listed on the completion screen, more than fit without scrolling.
            auto window = makeWindow(
                work, {QStringLiteral("Opening_Theme_Full_Mix.wav"), QStringLiteral("take05_broken.wav"),
                       QStringLiteral("Snare_limited.wav"), QStringLiteral("Crowd_Murmur_Lobby_broken.wav"),
                       QStringLiteral("Thunder_Distant_limited.wav"), QStringLiteral("Bell_Tower_Noon.wav"),
                       QStringLiteral("Door_Creak_02_broken.wav"), QStringLiteral("Applause_Short_limited.wav"),
                       QStringLiteral("Narration_Scene_04_broken.wav")});
            WindowModel* wm = window->model();
            wm->process();
            ok &= waitFor([] { return SupportManager::shared().window() != nullptr; });
            SupportManager::shared().window()->close();
            ok &= waitFor([wm] { return wm->screenState() == AppScreenState::completed; });
            ok &=
                save(window.get(), folder,
                     QStringLiteral("completion-failures-") + (russian ? QStringLiteral("ru") : QStringLiteral("en")));
            // The list's rows close up: each file with its own reason, over two lines.
            ok &= save(window->findChild<QWidget*>(QStringLiteral("attentionList")), folder,
                       QStringLiteral("completion-reasons-") + (russian ? QStringLiteral("ru") : QStringLiteral("en")));
            settle();
        }
    }
    return ok;
}
