// Sizes and positions in logical (CSS-like) or physical (device) pixels. The shell
// reports physical values; the page mostly thinks in logical ones.

function checkScale(scaleFactor: number): number {
  if (!Number.isFinite(scaleFactor) || scaleFactor <= 0) {
    throw new RangeError(`invalid scale factor ${scaleFactor}`);
  }
  return scaleFactor;
}

export class LogicalSize {
  readonly type = "Logical" as const;
  constructor(
    public width: number,
    public height: number,
  ) {}

  toLogical(): LogicalSize {
    return new LogicalSize(this.width, this.height);
  }

  toPhysical(scaleFactor: number): PhysicalSize {
    const s = checkScale(scaleFactor);
    return new PhysicalSize(Math.round(this.width * s), Math.round(this.height * s));
  }
}

export class PhysicalSize {
  readonly type = "Physical" as const;
  constructor(
    public width: number,
    public height: number,
  ) {}

  toLogical(scaleFactor: number): LogicalSize {
    const s = checkScale(scaleFactor);
    return new LogicalSize(this.width / s, this.height / s);
  }

  toPhysical(): PhysicalSize {
    return new PhysicalSize(this.width, this.height);
  }
}

export class LogicalPosition {
  readonly type = "Logical" as const;
  constructor(
    public x: number,
    public y: number,
  ) {}

  toLogical(): LogicalPosition {
    return new LogicalPosition(this.x, this.y);
  }

  toPhysical(scaleFactor: number): PhysicalPosition {
    const s = checkScale(scaleFactor);
    return new PhysicalPosition(Math.round(this.x * s), Math.round(this.y * s));
  }
}

export class PhysicalPosition {
  readonly type = "Physical" as const;
  constructor(
    public x: number,
    public y: number,
  ) {}

  toLogical(scaleFactor: number): LogicalPosition {
    const s = checkScale(scaleFactor);
    return new LogicalPosition(this.x / s, this.y / s);
  }

  toPhysical(): PhysicalPosition {
    return new PhysicalPosition(this.x, this.y);
  }
}

export type Size = LogicalSize | PhysicalSize;
export type Position = LogicalPosition | PhysicalPosition;
