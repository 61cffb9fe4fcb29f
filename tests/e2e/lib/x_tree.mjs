// The X server's window tree as `xwininfo -root -tree` prints it. A window
// that goes while xwininfo walks the tree makes it fail with BadWindow, so
// a failed walk is taken again a few times before it counts.
import { execFileSync } from "node:child_process";

export function window_tree(tries = 5) {
  for (let attempt = 1; ; attempt++) {
    try {
      return execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    } catch (error) {
      if (attempt >= tries) throw error;
    }
  }
}
