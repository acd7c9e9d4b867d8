// Prints the CPU time a thread spends waiting 5 s in GetMessage with nothing to do. The thread
// has a window, a started Windows Sockets and a selected socket, as an idle door has; a second
// thread ends the wait by posting a message after 5 s.
#include <windows.h>
#include <winsock.h>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

int main() {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.lpszClassName = "IdleWindow";
    RegisterClassA(&windowClass);
    HWND window =
        CreateWindowA("IdleWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    WSAAsyncSelect(s, window, WM_USER + 1, FD_READ | FD_CLOSE);

    std::thread waker([window] {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        PostMessageA(window, WM_USER + 2, 0, 0);
    });
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    auto start = std::chrono::steady_clock::now();
    MSG message;
    GetMessageA(&message, nullptr, 0, 0);
    auto wall = std::chrono::steady_clock::now() - start;
    getrusage(RUSAGE_THREAD, &after);
    waker.join();

    auto micros = [](const timeval& t) { return t.tv_sec * 1000000L + t.tv_usec; };
    long user = micros(after.ru_utime) - micros(before.ru_utime);
    long system = micros(after.ru_stime) - micros(before.ru_stime);
    printf("waited %.3f s in GetMessage: user %ld us, system %ld us, message %u\n",
           std::chrono::duration<double>(wall).count(), user, system, message.message);
    closesocket(s);
    DestroyWindow(window);
    WSACleanup();
    return 0;
}
