// Qt side of the view. No GLEW here: the scene and the renderers do all
// OpenGL calls in their own translation units.
#include "viewer/render/RenderView.h"

#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QThread>
#include <QWheelEvent>

#include "platform/Host.h"
#include "platform/Paths.h"

namespace ravik {

RenderView::RenderView(QWidget* parent)
    : QOpenGLWidget(parent),
      m_scene(CPoint3d(0, 0, 800), CPoint3d(0, 0, 0), CPoint3d(0, 1, 0), 10000.0f) {
  // The format has to be set before the widget creates its context; set later, it would not apply
  // to the context already made.
  setFormat(DefaultFormat());
  // Scene changes only schedule a repaint through update(), which Qt merges, so several changes in
  // one event cost one paint.
  m_scene.invalidate = [this] { update(); };
}

// Only a view whose initializeGL ran and whose context was not already released has OpenGL objects
// to free; releaseGl clears m_glReady, so the context watcher and this destructor never both
// release.
RenderView::~RenderView() {
  if (m_glReady) {
    makeCurrent();
    releaseGl();
    doneCurrent();
  }
  // The base class destroys the context next; nothing may call back into
  // this half-destroyed object then.
  delete m_contextWatcher;
  m_contextWatcher = nullptr;
  // Takes the same mutex as storePending and frees a path that was copied but never adopted.
  std::lock_guard lock(m_pendingMutex);
  m_pending.reset();
}

QSurfaceFormat RenderView::DefaultFormat() {
  QSurfaceFormat f;
  f.setRenderableType(QSurfaceFormat::OpenGL);
  f.setVersion(2, 1);
  f.setProfile(QSurfaceFormat::CompatibilityProfile);
  f.setDepthBufferSize(24);
  f.setStencilBufferSize(8);
  f.setSamples(0);
  return f;
}

bool RenderView::OpenGLAvailable() {
  // The probe context is only created and destroyed, never made current, so it needs no surface.
  QOpenGLContext probe;
  probe.setFormat(DefaultFormat());
  return probe.create();
}

bool RenderView::threadedUpload() const {
  // The loader context exists only after initializeGL found context sharing to work, so before
  // that, or without sharing, loaders only copy the path.
  return m_threadedWanted && m_loaderContext != nullptr;
}

void RenderView::initializeGL() {
  // Shader paths set by the owner before the first show are kept.
  if (m_scene.vertexShaderPath().empty()) {
    m_scene.SetShaderPaths(plat::ExePath("vertexShader.glsl"), plat::ExePath("fragmentShader.glsl"));
  }
  const qreal dpr = devicePixelRatioF();
  // The scene is sized in device pixels: a widget 800 wide at a pixel ratio of 1.5 gives a
  // 1200-pixel viewport.
  m_scene.Initialize(static_cast<int>(width() * dpr), static_cast<int>(height() * dpr));
  m_scene.SetClearColor(0.f, 0.f, 0.f, 1.f);
  // Read by loader threads: a renderer that draws from host memory gets no buffers from them.
  m_usesBuffers = m_scene.render() && m_scene.render()->UsesBuffers();

  // Released while the context is still current, before Qt deletes it (also
  // when the widget moves to another window and gets a new context). The
  // receiver is not the widget itself: such a connection may not fire then.
  delete m_contextWatcher;
  // A new context gets a new watcher; deleting the old watcher also drops its connection to the
  // previous context.
  m_contextWatcher = new QObject;
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, m_contextWatcher, [this] {
    makeCurrent();
    releaseGl();
    doneCurrent();
  });
  createLoaderContext();
  // Set last: until now applyPending leaves any path waiting for the first resizeGL.
  m_glReady = true;
}

void RenderView::createLoaderContext() {
  // Without threaded OpenGL, m_loaderContext stays null, threadedUpload() is false and loaders
  // only copy.
  if (!QOpenGLContext::supportsThreadedOpenGL()) {
    plat::Trace("OpenGL on other threads unsupported; paths are uploaded on the interface thread\n");
    return;
  }
  auto* surface = new QOffscreenSurface;
  surface->setFormat(context()->format());
  surface->create();
  auto* ctx = new QOpenGLContext;
  ctx->setFormat(context()->format());
  ctx->setShareContext(context());
  // Sharing is checked after creation because a context can be created without the share it asked
  // for; then buffers made by the loader would not exist for the view.
  if (!surface->isValid() || !ctx->create() || !QOpenGLContext::areSharing(ctx, context())) {
    plat::Trace("No context sharing with the view; paths are uploaded on the interface thread\n");
    delete ctx;
    delete surface;
    return;
  }
  // Parked without thread affinity, so that a loader thread can take it.
  ctx->moveToThread(nullptr);
  // Loader threads read these pointers under this mutex.
  std::lock_guard lock(m_loaderMutex);
  m_loaderContext = ctx;
  m_loaderSurface = surface;
}

void RenderView::destroyLoaderContext() {
  std::lock_guard lock(m_loaderMutex);  // waits for an upload in progress
  if (m_loaderContext) {
    // The context is taken to this thread before it is deleted, since it was left with no thread.
    m_loaderContext->moveToThread(QThread::currentThread());
    delete m_loaderContext;
    m_loaderContext = nullptr;
  }
  delete m_loaderSurface;
  m_loaderSurface = nullptr;
}

void RenderView::releaseGl() {
  // Buffer names made by the loader are deleted while the view's context is current, before the
  // scene and the loader context go.
  if (!m_glReady) return;
  std::vector<GpuBuffers> orphans;
  {
    std::lock_guard lock(m_pendingMutex);
    orphans.swap(m_orphans);
    // The pending path loses its uploaded buffers but keeps its host copy, which still holds its
    // vertices, so a later context uploads it again through SetRenderData.
    if (m_pending && !m_pending->buffers.empty()) orphans.push_back(m_pending->buffers);
    if (m_pending) m_pending->buffers = {};
  }
  for (GpuBuffers& b : orphans) DeleteBuffers(b);
  m_scene.Uninitialize();
  destroyLoaderContext();
  // From now on applyPending waits and the destructor does not release again.
  m_glReady = false;
}

void RenderView::resizeGL(int w, int h) {
  const qreal dpr = devicePixelRatioF();
  // Qt makes the context current around resizeGL, so adoptPending may issue OpenGL calls here.
  m_scene.Resize(static_cast<int>(w * dpr), static_cast<int>(h * dpr));
  // A path that arrived before the view had a size is fitted now.
  if (adoptPending()) emit uploadApplied();
}

void RenderView::paintGL() { m_scene.Render(); }

void RenderView::storePending(std::unique_ptr<Pending> pending) {
  std::lock_guard lock(m_pendingMutex);
  // An unadopted upload replaced by a newer path is only queued: its buffers are deleted later
  // where the view's context is current.
  if (m_pending && !m_pending->buffers.empty()) m_orphans.push_back(m_pending->buffers);
  m_pending = std::move(pending);
}

std::size_t RenderView::loaderUpload(const quillet::PathGroups& groups, bool fit, std::size_t maxBytes,
                                     bool* whole) {
  if (whole) *whole = true;
  // An unused view reports no points and leaves *whole true.
  if (m_unused) return 0;
  // Kept so that a full copy made again by highlight keeps the same bound.
  m_maxCopyBytes = maxBytes;
  auto p = std::make_unique<Pending>();
  p->data = std::make_unique<CRenderData>(groups, m_batchMode, maxBytes);
  p->fit = fit;
  const std::size_t points = p->data->vertexCount();
  if (whole) *whole = p->data->whole();
  if (QThread::currentThread() == thread()) {
    storePending(std::move(p));
    applyPending();
    return points;
  }
  // Uploading is skipped when the renderer draws from host memory; the mutex makes
  // destroyLoaderContext wait until the upload is done.
  if (m_threadedWanted && m_usesBuffers) {
    std::lock_guard lock(m_loaderMutex);
    if (m_loaderContext) {
      m_loaderContext->moveToThread(QThread::currentThread());
      // When makeCurrent fails the buffers stay empty and the interface thread uploads from the
      // copy instead.
      if (m_loaderContext->makeCurrent(m_loaderSurface)) {
        p->buffers = UploadBuffers(*p->data);
        m_loaderContext->doneCurrent();
      }
      m_loaderContext->moveToThread(nullptr);
    }
  }
  storePending(std::move(p));
  // Several queued calls may run for one pending path; the first adopts it and the others find
  // nothing. Qt drops the call if the view is destroyed first.
  QMetaObject::invokeMethod(this, [this] { applyPending(); }, Qt::QueuedConnection);
  return points;
}

bool RenderView::adoptPending() {
  std::unique_ptr<Pending> p;
  std::vector<GpuBuffers> orphans;
  {
    std::lock_guard lock(m_pendingMutex);
    // The pending path and the orphans are taken under the mutex, but their buffers are deleted
    // outside it.
    p = std::move(m_pending);
    orphans.swap(m_orphans);
  }
  for (GpuBuffers& b : orphans) DeleteBuffers(b);
  if (!p) return false;
  // Without loader buffers the scene uploads from the host copy; otherwise it takes the loader's
  // buffer names.
  if (p->buffers.empty()) {
    m_scene.SetRenderData(p->fit, std::move(p->data));
  } else {
    m_scene.AdoptUploaded(p->fit, std::move(p->data), p->buffers);
  }
  return true;
}

void RenderView::applyPending() {
  if (!m_glReady) return;  // the first resizeGL takes it
  {
    std::lock_guard lock(m_pendingMutex);
    // Avoids making the context current when there is nothing to adopt or delete.
    if (!m_pending && m_orphans.empty()) return;
  }
  makeCurrent();
  const bool adopted = adoptPending();
  doneCurrent();
  if (adopted) {
    update();
    emit uploadApplied();
  }
}

bool RenderView::highlight(const quillet::PathGroups& groups) {
  // Without a context, or when the polylines differ from the drawn ones, the path is copied again
  // without fitting, so the camera stays where it was.
  if (m_glReady && m_scene.Restyle(groups)) {
    update();
    return true;
  }
  loaderUpload(groups, false, m_maxCopyBytes);
  return false;
}

void RenderView::setStandardView(StandardView view) {
  m_scene.SetStandardView(view);
  update();
}

void RenderView::sendMouse(const MouseEvent& event) {
  if (!m_glReady) return;
  // The scene may read the framebuffer when handling the event, so the context is made current
  // around it.
  makeCurrent();
  CursorShape cursor = m_scene.HandleMouseEvent(event);
  doneCurrent();
  // Any other cursor shape leaves the current cursor as it is.
  if (cursor == CursorShape::Hand) setCursor(Qt::PointingHandCursor);
  if (cursor == CursorShape::Cross) setCursor(Qt::CrossCursor);
  emit sceneMouseEvent(event.type, event.flags, event.x, event.y);
}

void RenderView::mousePressEvent(QMouseEvent* e) {
  MouseEvent ev;
  ev.type = MouseEvent::kButtonDown;
  if (e->button() == Qt::LeftButton) {
    ev.flags = MouseEvent::kLeftButton;
    // A left click gives the view keyboard focus.
    setFocus();
  } else if (e->button() == Qt::MiddleButton) {
    ev.flags = MouseEvent::kMiddleButton;
  } else {
    QOpenGLWidget::mousePressEvent(e);
    return;
  }
  const qreal dpr = devicePixelRatioF();
  // Scaled to device pixels like the viewport: (100, 50) at a ratio of 2 becomes (200, 100).
  ev.x = e->position().x() * dpr;
  ev.y = e->position().y() * dpr;
  sendMouse(ev);
}

void RenderView::mouseMoveEvent(QMouseEvent* e) {
  QOpenGLWidget::mouseMoveEvent(e);
  MouseEvent ev;
  ev.type = MouseEvent::kMove;
  // Flags are set only when exactly one button is held: left and middle together give a plain
  // move.
  if (e->buttons() == Qt::LeftButton && !m_suppressDrag) {
    ev.flags = MouseEvent::kLeftButton;
  } else if (e->buttons() == Qt::MiddleButton) {
    ev.flags = MouseEvent::kMiddleButton;
  }
  // Cleared on every move, so only the first move after suppressNextDrag loses its drag.
  m_suppressDrag = false;
  const qreal dpr = devicePixelRatioF();
  ev.x = e->position().x() * dpr;
  ev.y = e->position().y() * dpr;
  sendMouse(ev);
}

// A drag ends when its last button is released: the cursor shows the arrow
// again.
void RenderView::mouseReleaseEvent(QMouseEvent* e) {
  QOpenGLWidget::mouseReleaseEvent(e);
  if (e->buttons() == Qt::NoButton) unsetCursor();
}

void RenderView::wheelEvent(QWheelEvent* e) {
  // Qt reports a standard wheel notch as 120.
  const int delta = e->angleDelta().y();
  if (delta == 0) {  // a sideways scroll
    QOpenGLWidget::wheelEvent(e);
    return;
  }
  MouseEvent ev;
  ev.type = MouseEvent::kWheel;
  ev.wheelDelta = delta;
  const qreal dpr = devicePixelRatioF();
  ev.x = e->position().x() * dpr;
  ev.y = e->position().y() * dpr;
  sendMouse(ev);
  // Accepted so the parent does not scroll too.
  e->accept();
}

}  // namespace ravik
