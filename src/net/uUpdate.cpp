#include "uUpdate.h"

// Stand-in until the worker lands: a run that does nothing.
TUpdateThread::TUpdateThread(QObject *host, QObject *parent) : QThread(parent), m_host(host) {}
TUpdateThread::~TUpdateThread() = default;
void TUpdateThread::run() {}
