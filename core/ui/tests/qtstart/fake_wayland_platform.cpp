// A plugin that names itself as Qt's Wayland platform and does nothing else: Qt's plugin loader
// finds the platform offered by its metadata, as it finds the real one where it is installed.
#include <QObject>

class TFakeWaylandPlatform : public QObject {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                        "fake_wayland_platform.json")
};

#include "fake_wayland_platform.moc"
