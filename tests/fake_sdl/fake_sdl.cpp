/*
 * Defines the SDL functions with C linkage, each writing its call down as text and then answering
 * from one shared state. Recording comes first in each of them, so a hook that queues an event or
 * registers a failure still affects the call it was told about. Tests steer the answers and read
 * the record through the functions in the fake_sdl namespace. Nothing locks the state, so calls
 * must come from one thread at a time.
 */
#include "fake_sdl.h"

#include <cstdio>
#include <deque>
#include <map>
#include <sstream>

namespace {

// Distinct, never dereferenced addresses for the three kinds of handle.
char windowTag, rendererTag, textureTag;

// The initial values here are what Reset restores, so a new field is reset too unless Reset
// carries it over by hand.
struct State {
    std::vector<std::string> calls;
    // Keyed by SDL function name. Status calls return the value; handle calls look only at whether
    // the key is there.
    std::map<std::string, int> failures;
    std::string error;
    std::deque<SDL_Event> events;
    Uint64 counter = 0;
    Uint64 frequency = 1000;
    // Kept for comparing addresses only. The bytes are copied separately, because the caller may
    // change or free its array after the upload.
    const void* uploaded = nullptr;
    std::vector<unsigned char> uploadedBytes;
    // SDL_UpdateTexture receives a pitch but no height, so the height is remembered from the last
    // SDL_CreateTexture.
    int textureHeight = 0;
    std::FILE* trace = nullptr;
    std::function<void(const std::string&)> hook;
};

// Built on first use, so it is ready even if a static initializer in another source file calls in.
State& S() {
    static State state;
    return state;
}

std::string Arg(const void* p) {
    if (p == nullptr) return "null";
    if (p == &windowTag) return "window";
    if (p == &rendererTag) return "renderer";
    if (p == &textureTag) return "texture";
    return "ptr";
}
std::string Arg(const char* text) {
    return text == nullptr ? "null" : text;
}
// Takes the typed handles, such as SDL_Window*, which would otherwise match the by-value template
// and fail to compile in std::to_string. The cast selects the const void* overload, so this does
// not call itself.
template <typename T>
std::string Arg(T* p) {
    return Arg(static_cast<const void*>(p));
}
template <typename T>
std::string Arg(T value) {
    return std::to_string(value);
}

// The separator is empty before the first argument and a comma after it, giving for example
// "SDL_CreateRenderer(window,-1,2)". The line is stored before the hook runs, so the hook finds
// the current call last in Calls(). A hook that itself calls an SDL function comes through here
// again and is run again.
template <typename... Args>
void Record(const char* name, Args... args) {
    std::ostringstream line;
    line << name << '(';
    const char* separator = "";
    ((line << separator << Arg(args), separator = ","), ...);
    static_cast<void>(separator);  // unread when the call has no arguments
    line << ')';
    S().calls.push_back(line.str());
    if (S().hook) S().hook(name);
    if (S().trace != nullptr) {
        // Flushed at once: the process may end inside the very next call.
        std::fprintf(S().trace, "%s\n", name);
        std::fflush(S().trace);
    }
}

// Writes `status` only when a failure is registered; Status relies on this to keep its 0.
bool Failing(const char* name, int* status = nullptr) {
    const auto found = S().failures.find(name);
    if (found == S().failures.end()) return false;
    if (status != nullptr) *status = found->second;
    return true;
}

// Gives 0, SDL's success value, when no failure is registered. A failure registered with status 0
// therefore changes handle calls only.
int Status(const char* name) {
    int status = 0;
    Failing(name, &status);
    return status;
}

// The tag's address stands for the handle, so a test can compare it with Window(), Renderer() or
// Texture().
template <typename T>
T* Handle(const char* name, char& tag) {
    return Failing(name) ? nullptr : reinterpret_cast<T*>(&tag);
}

}  // namespace

namespace fake_sdl {

SDL_Window* Window() {
    return reinterpret_cast<SDL_Window*>(&windowTag);
}
SDL_Renderer* Renderer() {
    return reinterpret_cast<SDL_Renderer*>(&rendererTag);
}
SDL_Texture* Texture() {
    return reinterpret_cast<SDL_Texture*>(&textureTag);
}

// Assigning a fresh State also drops the hook and the uploaded bytes. The trace stream is carried
// over, so a child process that resets midway goes on reporting its calls.
void Reset() {
    // A texture created before the reset still has its size.
    std::FILE* trace = S().trace;
    const int textureHeight = S().textureHeight;
    S() = State{};
    S().trace = trace;
    S().textureHeight = textureHeight;
}

const std::vector<std::string>& Calls() {
    return S().calls;
}

// Cutting at the first parenthesis is enough, since Record puts one straight after the name.
std::vector<std::string> CallNames() {
    std::vector<std::string> names;
    for (const auto& call : S().calls) names.push_back(call.substr(0, call.find('(')));
    return names;
}

// Failures add up across calls, but there is one error text, and the latest call replaces it.
void Fail(const std::string& function, int status, const std::string& error) {
    S().failures[function] = status;
    S().error = error;
}

void OnCall(std::function<void(const std::string& function)> hook) {
    S().hook = std::move(hook);
}

void TraceTo(std::FILE* stream) {
    S().trace = stream;
}

const void* LastUploadedPixels() {
    return S().uploaded;
}

const std::vector<unsigned char>& LastUploadedBytes() {
    return S().uploadedBytes;
}

void QueueEvent(const SDL_Event& event) {
    S().events.push_back(event);
}

void SetCounter(Uint64 ticks) {
    S().counter = ticks;
}
void SetFrequency(Uint64 ticksPerSecond) {
    S().frequency = ticksPerSecond;
}

}  // namespace fake_sdl

extern "C" {

int SDL_Init(Uint32 flags) {
    Record("SDL_Init", flags);
    return Status("SDL_Init");
}

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    Record("SDL_CreateWindow", title, x, y, w, h, flags);
    return Handle<SDL_Window>("SDL_CreateWindow", windowTag);
}

void SDL_DestroyWindow(SDL_Window* window) {
    Record("SDL_DestroyWindow", window);
}

SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
    Record("SDL_CreateRenderer", window, index, flags);
    return Handle<SDL_Renderer>("SDL_CreateRenderer", rendererTag);
}

void SDL_DestroyRenderer(SDL_Renderer* renderer) {
    Record("SDL_DestroyRenderer", renderer);
}

void SDL_Quit(void) {
    Record("SDL_Quit");
}

void SDL_Delay(Uint32 ms) {
    Record("SDL_Delay", ms);
}

// With an empty queue it returns 0 and leaves `event` untouched.
int SDL_PollEvent(SDL_Event* event) {
    Record("SDL_PollEvent", event);
    if (S().events.empty()) return 0;
    *event = S().events.front();
    S().events.pop_front();
    return 1;
}

int SDL_SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    Record("SDL_SetRenderDrawColor", renderer, int{r}, int{g}, int{b}, int{a});
    return Status("SDL_SetRenderDrawColor");
}

int SDL_RenderClear(SDL_Renderer* renderer) {
    Record("SDL_RenderClear", renderer);
    return Status("SDL_RenderClear");
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
    Record("SDL_RenderPresent", renderer);
}

SDL_Texture* SDL_CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h) {
    Record("SDL_CreateTexture", renderer, format, access, w, h);
    S().textureHeight = h;
    return Handle<SDL_Texture>("SDL_CreateTexture", textureTag);
}

int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
    Record("SDL_UpdateTexture", texture, static_cast<const void*>(rect), pixels, pitch);
    S().uploaded = pixels;
    // Bytes are copied only for an upload of the whole texture; any other upload leaves the
    // earlier copy in place. The caller's array must hold pitch times height bytes, for example 20
    // * 3 = 60 for a 5 x 3 texture. A call set to fail is copied as well, as its status is looked
    // up afterwards.
    if (rect == nullptr && pixels != nullptr && pitch > 0) {
        const auto* bytes = static_cast<const unsigned char*>(pixels);
        S().uploadedBytes.assign(bytes, bytes + static_cast<size_t>(pitch) * S().textureHeight);
    }
    return Status("SDL_UpdateTexture");
}

void SDL_DestroyTexture(SDL_Texture* texture) {
    Record("SDL_DestroyTexture", texture);
}

int SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* src,
                   const SDL_Rect* dst) {
    Record("SDL_RenderCopy", renderer, texture, static_cast<const void*>(src),
           static_cast<const void*>(dst));
    return Status("SDL_RenderCopy");
}

Uint64 SDL_GetPerformanceCounter(void) {
    Record("SDL_GetPerformanceCounter");
    return S().counter;
}

Uint64 SDL_GetPerformanceFrequency(void) {
    Record("SDL_GetPerformanceFrequency");
    return S().frequency;
}

// Recorded like the other calls, which lets a test see that the error text was asked for. The
// pointer holds until the text is next changed by Fail or Reset.
const char* SDL_GetError(void) {
    Record("SDL_GetError");
    return S().error.c_str();
}

}  // extern "C"
